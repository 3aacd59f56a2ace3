// The SoftHSM2 tokens of softhsm_tokens.sh in a fresh folder, named by SOFTHSM2_CONF, with
// the standard token service over SoftHSM2 in use, for the life of the test program.
// SoftHSM2 reads its tokens when the module is initialised, so they are made before.
//
// The service reaches SoftHSM2 through the strict wrapper (tests/p11wrap): a call the
// standard does not allow fails the program, though SoftHSM2 would have forgiven it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class SoftHsmTokens : public ::testing::Environment {
public:
    static constexpr const char* kUserPin = "123456";
    static constexpr const char* kOfficerPin = "12345678";

    void SetUp() override;
    void TearDown() override;

    // The module the service uses: the wrapper.
    static constexpr const char* kModule = P11WRAP_MODULE_PATH;

    // pkcs11-tool's --list-objects of the token, logged in with pin; empty when that fails.
    static std::string clientObjects(const std::string& label, const std::string& pin);
    // Whether pkcs11-tool logs in on the token with pin.
    static bool clientLogsIn(const std::string& label, const std::string& pin);
    // Changes the user PIN with pkcs11-tool; its login also clears the token's low-count mark.
    static bool clientChangesPin(const std::string& label, const std::string& oldPin,
                                 const std::string& newPin);
    // Initialises SoftHSM2's free token as label with the officer PIN alone, as a card issuer
    // may hand it out: no user PIN yet. Seen in this process once the module starts anew.
    static bool makeTokenWithoutUserPin(const std::string& label);
    static bool deleteToken(const std::string& label);

private:
    static std::filesystem::path s_folder;
};
