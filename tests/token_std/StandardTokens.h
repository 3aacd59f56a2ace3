// The tokens of standard_tokens.sh, made from nothing for the life of the test program, with
// the standard token service over their module in use. UKEY_STD_TOKENS chooses the module:
// "softhsm" (the default; SoftHSM2 with its tokens in a fresh folder named by SOFTHSM2_CONF),
// "opencryptoki" (its software token behind pkcsslotd) or "tpm2" (tpm2-pkcs11 over swtpm
// through tpm2-abrmd); the daemons start in mount, IPC (and network) namespaces of the
// program's own, so that nothing of the machine's is touched. Modules read their tokens when
// initialised, so they are made before.
//
// The service reaches the module through the strict wrapper (tests/p11wrap): a call the
// standard does not allow fails the program, though the module would have forgiven it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class StandardTokens : public ::testing::Environment {
public:
    static constexpr const char* kUserPin = "123456";
    static constexpr const char* kOfficerPin = "12345678";

    enum class Kind { SoftHsm, OpenCryptoki, Tpm2 };

    void SetUp() override;
    void TearDown() override;

    // What the module says of itself and its tokens.
    struct Traits {
        const char* name;    // of the kind, for standard_tokens.sh
        const char* module;  // under the wrapper
        const char* maker;   // of the module, as About names it
        const char* model;
        int minPinLen;
        int maxPinLen;
        bool bMarksLowCount;     // after a wrong PIN
        bool bCountsTries;       // says the last try and the blocked PIN in its flags
        bool bNewTokenNeedsPin;  // C_InitToken leaves CKF_USER_PIN_INITIALIZED clear
    };

    static Kind kind();
    static const Traits& traits();
    // The module under the wrapper, for the clients.
    static const char* realModule();

    // The module the service uses: the wrapper.
    static constexpr const char* kModule = P11WRAP_MODULE_PATH;

    // pkcs11-tool's --list-objects of the token, logged in with pin; empty when that fails.
    static std::string clientObjects(const std::string& label, const std::string& pin);
    // Whether pkcs11-tool logs in on the token with pin.
    static bool clientLogsIn(const std::string& label, const std::string& pin);
    // Changes the user PIN with pkcs11-tool; its login also clears the token's low-count mark.
    static bool clientChangesPin(const std::string& label, const std::string& oldPin,
                                 const std::string& newPin);
    // Initialises the module's free token as label with the officer PIN alone, as a card
    // issuer may hand it out: no user PIN yet. Seen in this process once the module starts
    // anew.
    static bool makeTokenWithoutUserPin(const std::string& label);
    // False where the module cannot delete a token (opencryptoki).
    static bool deleteToken(const std::string& label);

private:
    static void enterOwnNamespaces();

    static std::filesystem::path s_folder;
};
