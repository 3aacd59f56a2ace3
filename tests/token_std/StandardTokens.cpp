/*
 * Makes tokens for one of three PKCS#11 modules, puts the service over them and offers
 * command-line clients to check its work. The kind read from the environment picks a row of
 * traits, and the script, the clients and the clean-up all follow that choice. SetUp has a fixed
 * order: namespaces first, so that the daemons start inside them, then the script, then the
 * variables that depend on what it made, and the service last. TearDown checks the wrapper's
 * refusals, kills the daemons and then removes the folder.
 */
#include "StandardTokens.h"

#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "ToolRun.h"
#include "token/CStandardTokenService.h"

namespace {

ToolRun listObjects(const std::string& label, const std::string& pin) {
    return ToolRun::run({"pkcs11-tool", "--module", StandardTokens::realModule(), "--token-label",
                         label, "--login", "--pin", pin, "--list-objects"});
}

// The id of the slot whose token is not initialised, from pkcs11-tool's --list-slots (a
// "Slot N (0xID): ..." line, then the token's lines); empty when there is none.
std::string freeSlot() {
    const ToolRun listed =
        ToolRun::run({"pkcs11-tool", "--module", StandardTokens::realModule(), "--list-slots"});
    std::istringstream lines(listed.output);
    std::string line;
    std::string slot;
    while (std::getline(lines, line)) {
        // A header line sets the slot that the following lines belong to; "Slot 0 (0x1): x" leaves
        // "0x1", without the brackets. The word "uninitialized" counts only once such a header has
        // been seen.
        const std::size_t open = line.find(" (0x");
        if (line.rfind("Slot ", 0) == 0 && open != std::string::npos) {
            slot = line.substr(open + 2, line.find(')', open) - open - 2);
        } else if (line.find("uninitialized") != std::string::npos && !slot.empty()) {
            return slot;
        }
    }
    return {};
}

}  // namespace

std::filesystem::path StandardTokens::s_folder;

StandardTokens::Kind StandardTokens::kind() {
    const char* chosen = std::getenv("UKEY_STD_TOKENS");
    // A string must not be built from a null pointer, so an unset variable becomes an empty name.
    // That, like any name not listed, chooses SoftHSM2.
    const std::string name = chosen != nullptr ? chosen : "";
    return name == "opencryptoki" ? Kind::OpenCryptoki
           : name == "tpm2"       ? Kind::Tpm2
                                  : Kind::SoftHsm;
}

const StandardTokens::Traits& StandardTokens::traits() {
    // The rows are picked by the number of the Kind, so they must keep the order of its
    // enumerators: Tpm2 is 2 and takes the third row.
    static const Traits kinds[] = {
        {"softhsm", SOFTHSM2_MODULE_PATH, "SoftHSM", "SoftHSM v2", 4, 255, true, false, true},
        {"opencryptoki", OPENCRYPTOKI_MODULE_PATH, "IBM", "IBM SoftTok", 4, 8, true, true, true},
        // tpm2-pkcs11 reports a least PIN length of 0, which the window takes as 1.
        {"tpm2", TPM2_MODULE_PATH, "tpm2-software.github.io", "SW   TPM", 1, 128, false, false,
         false}};
    return kinds[static_cast<int>(kind())];
}

const char* StandardTokens::realModule() {
    return traits().module;
}

void StandardTokens::enterOwnNamespaces() {
    // Still one thread here, as a new mount namespace needs; mounts stay inside it.
    const int network = kind() == Kind::Tpm2 ? CLONE_NEWNET : 0;
    ASSERT_EQ(unshare(CLONE_NEWNS | CLONE_NEWIPC | network), 0) << std::strerror(errno);
    // A new mount namespace starts as a copy whose mounts may still pass changes on to the
    // machine's. Making them all private stops that, and it must come after unshare, or it would
    // alter the machine's own mounts.
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
        << std::strerror(errno);
}

void StandardTokens::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ukey-tokens-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    s_folder = pattern;
    const bool softHsm = kind() == Kind::SoftHsm;
    if (!softHsm) {
        ASSERT_NO_FATAL_FAILURE(enterOwnNamespaces());
    }
    const ToolRun made = ToolRun::run(
        {"sh", STANDARD_TOKENS_SCRIPT, traits().name, s_folder.string(), realModule()});
    ASSERT_EQ(made.status, 0) << "the tokens could not be made";
    if (softHsm) {
        setenv("SOFTHSM2_CONF", (s_folder / "softhsm2.conf").c_str(), 1);
    }
    if (kind() == Kind::Tpm2) {
        // The script leaves the address of its message bus in this file, so it can be read only
        // after the script has run. The two TCTI settings name the session bus and therefore need
        // that address in the environment.
        std::string bus;
        std::ifstream(s_folder / "bus") >> bus;
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        setenv("TPM2_PKCS11_TCTI", "tabrmd:bus_type=session", 1);
        setenv("TPM2TOOLS_TCTI", "tabrmd:bus_type=session", 1);
        setenv("TPM2_PKCS11_STORE", (s_folder / "store").c_str(), 1);
    }
    setenv("UKEY_P11WRAP_MODULE", realModule(), 1);
    ITokenService::Use(std::make_unique<CStandardTokenService>(kModule));
}

void StandardTokens::TearDown() {
    // Loaded by the service, if any case used it.
    if (void* wrapper = dlopen(kModule, RTLD_NOW | RTLD_NOLOAD)) {
        auto refusals =
            reinterpret_cast<unsigned long (*)()>(dlsym(wrapper, "UKeyP11Wrap_Refusals"));
        ASSERT_NE(refusals, nullptr);
        EXPECT_EQ(refusals(), 0u) << "the strict wrapper refused calls (see standard error)";
    }
    // The daemons the script started, by the pids they left; killed outright, as pkcsslotd
    // ignores a request to end while this process still uses the module.
    std::vector<std::filesystem::path> daemons;
    if (kind() == Kind::OpenCryptoki) {
        daemons = {"/run/pkcsslotd.pid"};
    } else if (kind() == Kind::Tpm2) {
        // These pid files lie in the folder, which is why the folder is removed only after the
        // kills.
        daemons = {s_folder / "abrmd.pid", s_folder / "bus.pid", s_folder / "swtpm.pid"};
    }
    for (const std::filesystem::path& file : daemons) {
        pid_t pid = 0;
        // A missing or unreadable file leaves 0, and kill would take 0 for the whole process
        // group, a negative number for a group or for every process, and 1 for init; all of these
        // are passed over.
        if (std::ifstream(file) >> pid && pid > 1) {
            (void)kill(pid, SIGKILL);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(s_folder, ignored);
}

std::string StandardTokens::clientObjects(const std::string& label, const std::string& pin) {
    const ToolRun listed = listObjects(label, pin);
    // Empty also when the login worked but the token holds no objects; clientLogsIn tells the two
    // apart.
    return listed.status == 0 ? listed.output : std::string();
}

bool StandardTokens::clientLogsIn(const std::string& label, const std::string& pin) {
    // A token without objects lists nothing: the exit status tells the login.
    return listObjects(label, pin).status == 0;
}

bool StandardTokens::clientChangesPin(const std::string& label, const std::string& oldPin,
                                      const std::string& newPin) {
    return ToolRun::run({"pkcs11-tool", "--module", StandardTokens::realModule(), "--token-label",
                         label, "--login", "--pin", oldPin, "--change-pin", "--new-pin", newPin})
               .status == 0;
}

bool StandardTokens::makeTokenWithoutUserPin(const std::string& label) {
    const std::string slot = freeSlot();
    // opencryptoki's new token has the officer PIN 87654321 until it is changed.
    const bool softHsm = kind() != Kind::OpenCryptoki;
    const char* firstOfficerPin = softHsm ? kOfficerPin : "87654321";
    // Each step runs only if the one before it succeeded. For opencryptoki a further call logs in
    // as the officer with the first PIN and changes it, so that a token made here has kOfficerPin
    // whatever the kind.
    return !slot.empty() &&
           ToolRun::run({"pkcs11-tool", "--module", realModule(), "--slot", slot, "--init-token",
                         "--label", label, "--so-pin", firstOfficerPin})
                   .status == 0 &&
           (softHsm || ToolRun::run({"pkcs11-tool", "--module", realModule(), "--slot", slot,
                                     "--login", "--login-type", "so", "--so-pin", firstOfficerPin,
                                     "--change-pin", "--new-pin", kOfficerPin})
                               .status == 0);
}

bool StandardTokens::deleteToken(const std::string& label) {
    // Each module's own tool does the deletion, as PKCS#11 has no call for it.
    switch (kind()) {
        case Kind::SoftHsm:
            return ToolRun::run({"softhsm2-util", "--delete-token", "--token", label}).status == 0;
        case Kind::Tpm2:
            return ToolRun::run({"tpm2_ptool", "rmtoken", "--label", label}).status == 0;
        default:
            return false;
    }
}

namespace {

// The pointer exists only so that the registration runs before the tests; GoogleTest deletes the
// object.
[[maybe_unused]] ::testing::Environment* const kTokens =
    ::testing::AddGlobalTestEnvironment(new StandardTokens);

}  // namespace
