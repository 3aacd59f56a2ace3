/*
 * Gives the test program a throwaway set of SoftHSM2 tokens and a second client to check the
 * service against. SetUp makes the tokens in a fresh folder, then sets the environment, then puts
 * the service in place; TearDown reads the wrapper's count of refused calls and removes the
 * folder. The client helpers run pkcs11-tool on the SoftHSM2 module itself rather than on the
 * wrapper, so their answers do not depend on the path under test.
 */
#include "SoftHsmTokens.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "ToolRun.h"
#include "token/CStandardTokenService.h"

namespace {

ToolRun listObjects(const std::string& label, const std::string& pin) {
    return ToolRun::run({"pkcs11-tool", "--module", SOFTHSM2_MODULE_PATH, "--token-label", label,
                         "--login", "--pin", pin, "--list-objects"});
}

// The id of the slot whose token is not initialised, from pkcs11-tool's --list-slots (a
// "Slot N (0xID): ..." line, then the token's lines); empty when there is none.
std::string freeSlot() {
    const ToolRun listed =
        ToolRun::run({"pkcs11-tool", "--module", SOFTHSM2_MODULE_PATH, "--list-slots"});
    std::istringstream lines(listed.output);
    std::string line;
    std::string slot;
    while (std::getline(lines, line)) {
        const std::size_t open = line.find(" (0x");
        if (line.rfind("Slot ", 0) == 0 && open != std::string::npos) {
            // Cuts out the hexadecimal id without its brackets: in "Slot 1 (0x1a2b): x" open is 6,
            // so six characters from index 8 give "0x1a2b". The id is kept until a later line says
            // that this slot's token is uninitialised.
            slot = line.substr(open + 2, line.find(')', open) - open - 2);
        } else if (line.find("uninitialized") != std::string::npos && !slot.empty()) {
            return slot;
        }
    }
    return {};
}

}  // namespace

std::filesystem::path SoftHsmTokens::s_folder;

void SoftHsmTokens::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ukey-softhsm-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so s_folder may take the name only after this
    // call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    s_folder = pattern;
    const ToolRun made =
        ToolRun::run({"sh", SOFTHSM_TOKENS_SCRIPT, s_folder.string(), SOFTHSM2_MODULE_PATH});
    ASSERT_EQ(made.status, 0) << "the SoftHSM2 tokens could not be made";
    setenv("SOFTHSM2_CONF", (s_folder / "softhsm2.conf").c_str(), 1);
    setenv("UKEY_P11WRAP_MODULE", SOFTHSM2_MODULE_PATH, 1);
    ITokenService::Use(std::make_unique<CStandardTokenService>(kModule));
}

void SoftHsmTokens::TearDown() {
    // Loaded by the service, if any case used it.
    if (void* wrapper = dlopen(kModule, RTLD_NOW | RTLD_NOLOAD)) {
        auto refusals =
            reinterpret_cast<unsigned long (*)()>(dlsym(wrapper, "UKeyP11Wrap_Refusals"));
        ASSERT_NE(refusals, nullptr);
        EXPECT_EQ(refusals(), 0u) << "the strict wrapper refused calls (see standard error)";
    }
    // With an error code remove_all does not throw, so a leftover folder cannot fail the run.
    std::error_code ignored;
    std::filesystem::remove_all(s_folder, ignored);
}

std::string SoftHsmTokens::clientObjects(const std::string& label, const std::string& pin) {
    const ToolRun listed = listObjects(label, pin);
    return listed.status == 0 ? listed.output : std::string();
}

bool SoftHsmTokens::clientLogsIn(const std::string& label, const std::string& pin) {
    // A token without objects lists nothing: the exit status tells the login.
    return listObjects(label, pin).status == 0;
}

bool SoftHsmTokens::clientChangesPin(const std::string& label, const std::string& oldPin,
                                     const std::string& newPin) {
    return ToolRun::run({"pkcs11-tool", "--module", SOFTHSM2_MODULE_PATH, "--token-label", label,
                         "--login", "--pin", oldPin, "--change-pin", "--new-pin", newPin})
               .status == 0;
}

bool SoftHsmTokens::makeTokenWithoutUserPin(const std::string& label) {
    const std::string slot = freeSlot();
    // Without a free slot the tool is not started at all, and the answer is false.
    return !slot.empty() &&
           ToolRun::run({"pkcs11-tool", "--module", SOFTHSM2_MODULE_PATH, "--slot", slot,
                         "--init-token", "--label", label, "--so-pin", kOfficerPin})
                   .status == 0;
}

bool SoftHsmTokens::deleteToken(const std::string& label) {
    return ToolRun::run({"softhsm2-util", "--delete-token", "--token", label}).status == 0;
}

namespace {

// Registered during static initialisation, before the tests run; GoogleTest owns the object and
// deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const kTokens =
    ::testing::AddGlobalTestEnvironment(new SoftHsmTokens);

}  // namespace
