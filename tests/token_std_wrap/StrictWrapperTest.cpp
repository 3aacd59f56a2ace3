// The strict wrapper (tests/p11wrap) refuses what the standard does not allow, itself (its refusal
// count grows, the module never sees the call), and lets the rest through: over our simulated
// module, whose slot wait blocks, so two threads inside the module can be made at will.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "contract/Pkcs11.h"
#include "tests/sim_support/TempStore.h"

namespace {

using ukeysim::testing::TempStore;

// SetUp loads the wrapper, fetches its function list and two further counters it exports, and puts
// one key in a temporary store. It does not call C_Initialize, so a test can pick the locking
// promise through initialise or leave the call out. From there open and login drive sessions, and
// refused pairs a call's result with whether the refusal count moved, which tells the wrapper's
// own errors from those the module returns.
class StrictWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the wrapper is loaded, so the path is there whenever the wrapper reads it.
        // The 1 replaces any value inherited from the shell.
        setenv("UKEY_P11WRAP_MODULE", SIM_P11_MODULE_PATH, 1);
        // RTLD_NOW resolves every symbol here, so a missing one fails with a message instead of at
        // some later call. The handle is not closed, so within one process the count of refusals
        // can carry over from test to test.
        void* module = dlopen(P11WRAP_MODULE_PATH, RTLD_NOW);
        ASSERT_NE(module, nullptr) << dlerror();
        auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(module, "C_GetFunctionList"));
        refusals = reinterpret_cast<unsigned long (*)()>(dlsym(module, "UKeyP11Wrap_Refusals"));
        waiting = reinterpret_cast<int (*)()>(dlsym(module, "UKeyP11Wrap_Waiting"));
        ASSERT_NE(getList, nullptr);
        ASSERT_NE(refusals, nullptr);
        ASSERT_NE(waiting, nullptr);
        ASSERT_EQ(getList(&f), CKR_OK);
        keys.createKey("wrapped");
        keys.addRsaContainer("wrapped", "c1", 1, true);
    }
    // The result is dropped because some tests never initialise and others have finalised already,
    // where an error is the expected answer.
    void TearDown() override { (void)f->C_Finalize(nullptr); }

    // Null arguments promise that only one thread will call; CKF_OS_LOCKING_OK announces several.
    // A failed assertion leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void initialise(bool locking) {
        CK_C_INITIALIZE_ARGS args = {};
        args.flags = CKF_OS_LOCKING_OK;
        ASSERT_EQ(f->C_Initialize(locking ? &args : nullptr), CKR_OK);
        // On input this is the room in slot, one entry: a second slot makes the call fail, and an
        // empty list is caught by the check of the count.
        CK_ULONG count = 1;
        ASSERT_EQ(f->C_GetSlotList(CK_TRUE, &slot, &count), CKR_OK);
        ASSERT_EQ(count, 1u);
    }
    // A function that returns a value cannot use ASSERT, so a failed open is recorded and the test
    // runs on.
    CK_SESSION_HANDLE open(CK_FLAGS flags) {
        CK_SESSION_HANDLE session = 0;
        EXPECT_EQ(f->C_OpenSession(slot, flags, nullptr, nullptr, &session), CKR_OK);
        return session;
    }
    CK_RV login(CK_SESSION_HANDLE session, CK_USER_TYPE user, const char* pin) {
        return f->C_Login(session, user, reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(pin)),
                          std::strlen(pin));
    }
    // The call's result, and whether the wrapper refused it itself.
    template <typename Call>
    std::pair<CK_RV, bool> refused(Call call) {
        // The count must rise by exactly one. From 3, a refusal gives 4 and true, while an error
        // that comes from the module leaves 3 and gives false.
        const unsigned long before = refusals();
        const CK_RV rv = call();
        return {rv, refusals() == before + 1};
    }

    TempStore keys;
    CK_FUNCTION_LIST_PTR f = nullptr;
    unsigned long (*refusals)() = nullptr;
    int (*waiting)() = nullptr;
    CK_SLOT_ID slot = 0;
};

TEST_F(StrictWrapperTest, CallsBeforeInitialisationAreRefused) {
    CK_ULONG count = 0;
    // A null list with a count is the standard's way to ask for the length, so only the missing
    // initialisation can be at fault.
    EXPECT_EQ(refused([&] { return f->C_GetSlotList(CK_TRUE, nullptr, &count); }),
              std::pair(CKR_CRYPTOKI_NOT_INITIALIZED, true));
}

struct FlagsCase {
    CK_FLAGS flags;
    CK_RV rv;
    bool bRefused;
};

class SessionFlagsTest : public StrictWrapperTest,
                         public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(SessionFlagsTest, OnlyTheStandardSessionFlagsPass) {
    ASSERT_NO_FATAL_FAILURE(initialise(true));
    CK_SESSION_HANDLE session = 0;
    EXPECT_EQ(refused([&] {
                  return f->C_OpenSession(slot, GetParam().flags, nullptr, nullptr, &session);
              }),
              std::pair(GetParam().rv, GetParam().bRefused));
}

// 0x80010006 holds both session flags, 4 and 2, plus the bits 0x10000 and 0x80000000; the next
// case shows that 0x10000 alone is enough for a refusal. Leaving out CKF_SERIAL_SESSION has an
// error of its own.
INSTANTIATE_TEST_SUITE_P(
    Flags, SessionFlagsTest,
    ::testing::Values(FlagsCase{0x80010006, CKR_ARGUMENTS_BAD, true},
                      FlagsCase{CKF_SERIAL_SESSION | 0x10000, CKR_ARGUMENTS_BAD, true},
                      FlagsCase{CKF_RW_SESSION, CKR_SESSION_PARALLEL_NOT_SUPPORTED, true},
                      FlagsCase{CKF_SERIAL_SESSION, CKR_OK, false},
                      FlagsCase{CKF_SERIAL_SESSION | CKF_RW_SESSION, CKR_OK, false}));

TEST_F(StrictWrapperTest, LoginsInAnotherStateAreRefused) {
    ASSERT_NO_FATAL_FAILURE(initialise(true));
    const CK_SESSION_HANDLE reading = open(CKF_SERIAL_SESSION);
    const CK_SESSION_HANDLE writing = open(CKF_SERIAL_SESSION | CKF_RW_SESSION);
    // Asked while nobody is logged in, so the open read-only session is the only reason to refuse.
    EXPECT_EQ(refused([&] { return login(writing, CKU_SO, "officer"); }),
              std::pair(CKR_SESSION_READ_ONLY_EXISTS, true));
    ASSERT_EQ(login(reading, CKU_USER, TempStore::kPin), CKR_OK);
    // The login is the application's, on every session of the token.
    EXPECT_EQ(refused([&] { return login(writing, CKU_USER, TempStore::kPin); }),
              std::pair(CKR_USER_ALREADY_LOGGED_IN, true));
    // With the read-only session gone, the user's login is what remains in the officer's way, and
    // the error changes accordingly.
    ASSERT_EQ(f->C_CloseSession(reading), CKR_OK);
    EXPECT_EQ(refused([&] { return login(writing, CKU_SO, "officer"); }),
              std::pair(CKR_USER_ANOTHER_ALREADY_LOGGED_IN, true));
    // Closing the last session ends the login.
    ASSERT_EQ(f->C_CloseSession(writing), CKR_OK);
    // The open runs inside the measured call, so true would also show up if the wrapper refused it
    // instead of the login.
    EXPECT_EQ(refused([&] { return login(open(CKF_SERIAL_SESSION), CKU_USER, TempStore::kPin); }),
              std::pair(CKR_OK, false));
}

TEST_F(StrictWrapperTest, PinWorkInAReadOnlySessionIsRefused) {
    ASSERT_NO_FATAL_FAILURE(initialise(true));
    const CK_SESSION_HANDLE reading = open(CKF_SERIAL_SESSION);
    CK_UTF8CHAR pin[] = "654321";
    EXPECT_EQ(refused([&] { return f->C_SetPIN(reading, pin, 6, pin, 6); }),
              std::pair(CKR_SESSION_READ_ONLY, true));
    // Nobody is logged in either, so this also fixes the order of the checks: the session's kind
    // comes before the login. The read/write session below gets the login error.
    EXPECT_EQ(refused([&] { return f->C_InitPIN(reading, pin, 6); }),
              std::pair(CKR_SESSION_READ_ONLY, true));
    const CK_SESSION_HANDLE writing = open(CKF_SERIAL_SESSION | CKF_RW_SESSION);
    EXPECT_EQ(refused([&] { return f->C_InitPIN(writing, pin, 6); }),
              std::pair(CKR_USER_NOT_LOGGED_IN, true));
}

TEST_F(StrictWrapperTest, ABufferShorterThanTheToldLengthIsRefused) {
    ASSERT_NO_FATAL_FAILURE(initialise(true));
    const CK_SESSION_HANDLE session = open(CKF_SERIAL_SESSION);
    CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
    CK_ATTRIBUTE templ = {CKA_CLASS, &certClass, sizeof certClass};
    CK_OBJECT_HANDLE cert = 0;
    CK_ULONG found = 0;
    ASSERT_EQ(f->C_FindObjectsInit(session, &templ, 1), CKR_OK);
    ASSERT_EQ(f->C_FindObjects(session, &cert, 1, &found), CKR_OK);
    ASSERT_EQ(f->C_FindObjectsFinal(session), CKR_OK);
    ASSERT_EQ(found, 1u);
    CK_ATTRIBUTE value = {CKA_VALUE, nullptr, 0};
    // A null pValue asks for the length only; this is the told length that the next call falls
    // short of.
    ASSERT_EQ(f->C_GetAttributeValue(session, cert, &value, 1), CKR_OK);
    ASSERT_GT(value.ulValueLen, 1u);
    std::vector<CK_BYTE> bytes(value.ulValueLen);
    value.pValue = bytes.data();
    // One byte short is the tightest case. The check above for more than 1 keeps the length from
    // reaching 0 here.
    --value.ulValueLen;
    EXPECT_EQ(refused([&] { return f->C_GetAttributeValue(session, cert, &value, 1); }),
              std::pair(CKR_BUFFER_TOO_SMALL, true));
    EXPECT_EQ(value.ulValueLen, CK_UNAVAILABLE_INFORMATION);
    // The refusal overwrote the length, so it has to be set again before the same template can
    // succeed.
    value.ulValueLen = bytes.size();
    EXPECT_EQ(refused([&] { return f->C_GetAttributeValue(session, cert, &value, 1); }),
              std::pair(CKR_OK, false));
}

// One thread waits for a slot event inside the module; whether a second may call it then
// depends on the promise C_Initialize was given. Finalising ends the wait either way.
TEST_F(StrictWrapperTest, ASecondThreadInsideIsRefusedOnlyWithoutLocking) {
    // Each pass ends with C_Finalize, which lets the next one initialise with the other promise.
    for (const bool locking : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(initialise(locking));
        // The async policy forces a thread of its own; a deferred call would not start until its
        // result was asked for, and nothing would be waiting inside.
        std::future<CK_RV> waiter = std::async(std::launch::async, [this] {
            CK_SLOT_ID event = 0;
            return f->C_WaitForSlotEvent(0, &event, nullptr);
        });
        // The second call means something only once the first thread is inside, so poll for that,
        // but for ten seconds at most.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waiting() == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(waiting(), 1);
        CK_TOKEN_INFO info = {};
        EXPECT_EQ(refused([&] { return f->C_GetTokenInfo(slot, &info); }),
                  locking ? std::pair(CKR_OK, false) : std::pair(CKR_GENERAL_ERROR, true))
            << "locking " << locking;
        // C_Finalize has to pass with a thread inside even without locking, since it is what ends
        // the wait.
        EXPECT_EQ(refused([&] { return f->C_Finalize(nullptr); }), std::pair(CKR_OK, false));
        // A wait that reached the module only as it finalised may miss its end: end it again.
        while (waiter.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout) {
            ASSERT_EQ(f->C_Initialize(nullptr), CKR_OK);
            ASSERT_EQ(f->C_Finalize(nullptr), CKR_OK);
        }
    }
}

}  // namespace
