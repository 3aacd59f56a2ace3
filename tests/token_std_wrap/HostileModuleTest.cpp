// The standard token service over a module that answers as a broken or hostile one does (the
// wrapper's hostile modes over our simulated module). The module is bound once per process,
// so each case runs in a process of its own; a case that crashes, hangs or fills the memory
// fails.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "contract/TokenService.h"
#include "tests/sim_support/TempStore.h"
#include "token/CInsideP11Load.h"
#include "token/CStandardTokenService.h"
#include "token/ITokenService.h"

namespace {

using ukeysim::testing::TempStore;

// Ends the case's process at once when a call does not come back.
constexpr unsigned kCaseSeconds = 20;
// Far below what an unbounded slot list of 2^31 entries would take.
constexpr rlim_t kMemoryLimit = 1ull << 30;

class HostileModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        keys.createKey("hostile");
        keys.addRsaContainer("hostile", "c1", 1, true);
        setenv("UKEY_P11WRAP_MODULE", SIM_P11_MODULE_PATH, 1);
    }

    // Runs in the case's own process: the service over the wrapper in `mode` (NAME=value).
    static void Start(const char* mode) {
        alarm(kCaseSeconds);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // A sanitizer's shadow alone takes far more address space than the limit.
        const rlimit memory = {kMemoryLimit, kMemoryLimit};
        setrlimit(RLIMIT_AS, &memory);
#endif
        putenv(const_cast<char*>(mode));
        ITokenService::Use(std::make_unique<CStandardTokenService>(P11WRAP_MODULE_PATH));
    }

    TempStore keys;
};

}  // namespace

TEST_F(HostileModuleTest, MissingEntriesAnswerNotSupportedAndAreNamed) {
    EXPECT_EXIT(
        {
            Start("UKEY_P11WRAP_NULL=C_WaitForSlotEvent,C_GetTokenInfo,C_OpenSession");
            ITokenService& service = ITokenService::Current();
            (void)service.ContextInit();
            uint64_t slots[4] = {};
            uint64_t count = 4;
            (void)service.GetSlotList(0, slots, &count);
            _S_DEV_CONFIG record = {};
            (void)service.GetTokenInfo(CStandardTokenService::kSlotBase, &record);
            const uint8_t pin[] = "123456";
            (void)service.Login(CStandardTokenService::kSlotBase, pin, 6);
            std::string missing;
            for (const std::string& name : s_p11Load.MissingEntries()) {
                missing += name + " ";
            }
            std::fprintf(stderr, "missing: %s\n", missing.c_str());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "missing: C_GetTokenInfo C_OpenSession C_WaitForSlotEvent");
}

TEST_F(HostileModuleTest, TwoToTheThirtyOneSlotsAreRefusedNotAllocated) {
    EXPECT_EXIT(
        {
            Start("UKEY_P11WRAP_SLOTS=2147483648");
            uint64_t slots[4] = {};
            uint64_t count = 4;
            const uint32_t rv = ITokenService::Current().GetSlotList(0, slots, &count);
            std::fprintf(stderr, "answer 0x%08X\n", rv);
            std::exit(rv == CStandardTokenService::kErrTooManySlots ? 0 : 1);
        },
        testing::ExitedWithCode(0), "answer");
}

TEST_F(HostileModuleTest, AFailingInitialiseIsKeptWithItsAnswer) {
    EXPECT_EXIT(
        {
            Start("UKEY_P11WRAP_INIT=5");
            const uint32_t rv = ITokenService::Current().ContextInit();
            CK_RV answer = CKR_OK;
            const bool failed =
                s_p11Load.GetProblem(&answer) == CInsideP11Load::Problem::InitialiseFailed;
            std::exit(rv != 0 && failed && answer == CKR_GENERAL_ERROR ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(HostileModuleTest, AnInitialiseThatNeverReturnsIsAbandonedAndNotTriedAgain) {
    EXPECT_EXIT(
        {
            Start("UKEY_P11WRAP_INIT=hang");
            ITokenService& service = ITokenService::Current();
            const bool first = service.ContextInit() != 0;
            // Answered at once from now on: nothing waits for the module again.
            const auto before = std::chrono::steady_clock::now();
            uint64_t count = 0;
            const bool second = service.GetSlotList(0, nullptr, &count) != 0;
            const bool quick = std::chrono::steady_clock::now() - before < std::chrono::seconds(1);
            CK_RV answer = CKR_OK;
            const bool timedOut =
                s_p11Load.GetProblem(&answer) == CInsideP11Load::Problem::InitialiseTimedOut;
            // exit() runs with the module's thread still stuck.
            std::exit(first && second && quick && timedOut ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
