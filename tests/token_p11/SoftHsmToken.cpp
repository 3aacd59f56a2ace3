/*
 * Builds a throwaway token before the tests run and deletes its directory afterwards. Registration
 * happens during static initialisation, so linking this code in is enough. SetUp depends on its
 * order: the configuration path must be in the environment before the helper program and the
 * library read it, and the module must be bound before FindSlot can use the function table. The
 * slot found is kept in a static member for the tests.
 */
#include "tests/token_p11/SoftHsmToken.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "token/CInsideP11Load.h"
#include "token/CP11Inter.h"

extern char** environ;

uint32_t SoftHsmToken::s_slotID = 0;

namespace {
::testing::Environment* const g_token = ::testing::AddGlobalTestEnvironment(new SoftHsmToken);
}

void SoftHsmToken::SetUp() {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/token_p11_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
    WriteConfig(m_dir);
    // A failed assertion inside InitToken leaves only that function; this wrapper makes SetUp stop
    // too.
    ASSERT_NO_FATAL_FAILURE(InitToken());
    // The fault module forwards to SoftHSM2 and is what the code under test binds.
    ASSERT_EQ(setenv("P11_FAULT_TARGET", SOFTHSM_MODULE_PATH, 1), 0);
    CP11Inter binder(0);
    ASSERT_EQ(binder.Init(P11_FAULT_MODULE_PATH), 0u);
    s_slotID = FindSlot();
    ASSERT_NE(s_slotID, 0u);
}

void SoftHsmToken::TearDown() {
    // Passing an error code keeps remove_all from throwing, so a failed cleanup does not fail the
    // run.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

CK_FUNCTION_LIST_PTR SoftHsmToken::Functions() {
    return s_p11Load.GetFunctionList();
}

void SoftHsmToken::WriteConfig(const std::filesystem::path& dir) {
    std::filesystem::create_directory(dir / "tokens");
    const std::filesystem::path config = dir / "softhsm2.conf";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // anyone opens it.
    std::ofstream(config) << "directories.tokendir = " << (dir / "tokens").string() << "\n"
                          << "objectstore.backend = file\nlog.level = ERROR\n";
    setenv("SOFTHSM2_CONF", config.c_str(), 1);
}

void SoftHsmToken::InitToken() {
    const char* argv[] = {"softhsm2-util", "--init-token", "--free",   "--label", kLabel,
                          "--pin",         kUserPin,       "--so-pin", kSoPin,    nullptr};
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawnp searches PATH and returns the error number itself instead of setting errno.
    // Passing environ hands SOFTHSM2_CONF to the child.
    int error = posix_spawnp(&child, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(error, 0) << std::strerror(error);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has meaning only after a normal exit, so WIFEXITED is tested first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "softhsm2-util failed";
}

uint32_t SoftHsmToken::FindSlot() {
    CK_SLOT_ID slots[8];
    // count is the capacity going in and the number of slots coming out. More than 8 slots makes
    // the call fail, and 0 is returned.
    CK_ULONG count = 8;
    if (Functions()->C_GetSlotList(CK_TRUE, slots, &count) != CKR_OK) {
        return 0;
    }
    for (CK_ULONG i = 0; i < count; ++i) {
        CK_TOKEN_INFO info{};
        // SoftHSM2 also shows a slot with an uninitialised token, which this flag filters out.
        if (Functions()->C_GetTokenInfo(slots[i], &info) == CKR_OK &&
            (info.flags & CKF_TOKEN_INITIALIZED) != 0) {
            return static_cast<uint32_t>(slots[i]);
        }
    }
    return 0;
}
