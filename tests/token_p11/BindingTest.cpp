// Binding the module and the session operations, against SoftHSM2 behind the fault module.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/token_p11/P11FaultControl.h"
#include "tests/token_p11/SoftHsmToken.h"
#include "tests/token_p11/TestData.h"
#include "token/CInsideP11Load.h"
#include "token/CP11Inter.h"

namespace {

// The call counts that the cases expect are those since this call, for the other module functions
// as well as C_Initialize. A case that counts calls therefore starts with it.
void ResetFaults() {
    P11Fault_Arm(P11_FAULT_INITIALIZE, 0, CKR_OK);
}

// Each binder hands out a list of its own, whose entries are the module's.
bool SameModule(CK_FUNCTION_LIST_PTR first, CK_FUNCTION_LIST_PTR second) {
    // The list pointers of two binders differ, so one function address is compared instead. The
    // null checks come first because a failed binding gives a null list.
    return first != nullptr && second != nullptr && first->C_GetSlotList == second->C_GetSlotList;
}

// Even the first Init is expected to make no call into the module, so this case relies on the
// module having been bound earlier in the process.
TEST(InsideP11LoadTest, SecondInitNeitherReopensNorInitialisesAgain) {
    ResetFaults();
    CP11Inter p11(0);
    EXPECT_EQ(p11.Init(P11_FAULT_MODULE_PATH), 0u);
    // Once bound, the path is not looked at again.
    EXPECT_EQ(p11.Init("/nonexistent/module.so"), 0u);
    EXPECT_EQ(P11Fault_Calls(P11_FAULT_GET_FUNCTION_LIST), 0u);
    EXPECT_EQ(P11Fault_Calls(P11_FAULT_INITIALIZE), 0u);
}

TEST(InsideP11LoadTest, FailedBindingLeavesNothingBoundAndTriesAgain) {
    // A binder of its own, apart from s_p11Load, so that failures can be provoked without touching
    // the binding that the other cases use.
    CInsideP11Load loader;
    EXPECT_EQ(loader.Init("/nonexistent/module.so"), nullptr);
    // This library opens, unlike the path before it, so the binding fails one step later, at the
    // symbol lookup.
    EXPECT_EQ(loader.Init("libc.so.6"), nullptr);  // no C_GetFunctionList
    // A module that hands out no list is not initialised through a null list.
    P11Fault_Arm(P11_FAULT_GET_FUNCTION_LIST, 1, CKR_GENERAL_ERROR);
    // The library and its symbol are there this time, but the armed fault makes the first
    // C_GetFunctionList call fail. Init has to stop before C_Initialize.
    EXPECT_EQ(loader.Init(P11_FAULT_MODULE_PATH), nullptr);
    EXPECT_EQ(P11Fault_Calls(P11_FAULT_INITIALIZE), 0u);

    ResetFaults();
    // The same binder succeeds after three failures, so a failure must not be remembered.
    // s_p11Load is bound already, and Init still has to hand out a list for a module that is in
    // use.
    EXPECT_TRUE(SameModule(loader.Init(P11_FAULT_MODULE_PATH), s_p11Load.GetFunctionList()));
    EXPECT_EQ(P11Fault_Calls(P11_FAULT_INITIALIZE), 1u);
    // A bound binder answers from what it stored: the same pointer comes back and the count of
    // C_GetFunctionList calls stays at 1.
    EXPECT_EQ(loader.Init(P11_FAULT_MODULE_PATH), loader.GetFunctionList());
    EXPECT_EQ(P11Fault_Calls(P11_FAULT_GET_FUNCTION_LIST), 1u);
}

TEST(InsideP11LoadTest, ConcurrentFirstCallersBindOnce) {
    ResetFaults();
    CInsideP11Load loader;
    // Sized before the threads start, so each one writes to an element of its own and the
    // references stay valid. The vector of threads may grow meanwhile, as no thread refers to it.
    std::vector<CK_FUNCTION_LIST_PTR> lists(8);
    std::vector<std::thread> threads;
    for (CK_FUNCTION_LIST_PTR& list : lists) {
        threads.emplace_back([&loader, &list] { list = loader.Init(P11_FAULT_MODULE_PATH); });
    }
    // All threads are joined before any element is read, which makes their writes visible here
    // without a lock.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (CK_FUNCTION_LIST_PTR list : lists) {
        // Within one binder the callers must get the same pointer. Against s_p11Load only the
        // module can be compared, because that binder has its own list.
        EXPECT_EQ(list, lists.front());
        EXPECT_TRUE(SameModule(list, s_p11Load.GetFunctionList()));
    }
    EXPECT_EQ(P11Fault_Calls(P11_FAULT_GET_FUNCTION_LIST), 1u);
    EXPECT_EQ(P11Fault_Calls(P11_FAULT_INITIALIZE), 1u);
}

TEST(P11InterUnboundTest, EveryModuleOperationAnswersGeneralError) {
    // Init is not called, so this wrapper stays unbound even if another binder in the process has
    // the module.
    CP11Inter p11(0);
    std::string name = "c";
    tag_H_DATA n = DataOf(name);
    uint8_t buffer[16];
    uint32_t length = sizeof(buffer);
    tag_H_DATA out{buffer, sizeof(buffer)};
    uint32_t u32 = 0;
    CK_OBJECT_HANDLE handle = 0;
    CK_TOKEN_INFO info{};
    // Some calls pass null pointers or use one record as both input and output. The expected
    // answer is still CKR_GENERAL_ERROR, so each operation has to check the binding before it
    // looks at its arguments.
    const std::function<uint32_t()> operations[] = {
        [&] { return p11.OpenSession(1); },
        [&] { return p11.Login(&n); },
        [&] { return p11.Logout(); },
        [&] { return p11.SetPIN(&n, &n); },
        [&] { return p11.EnumNames(buffer, &length); },
        [&] { return p11.GetContainerState(&n, 1, &u32, &u32, &u32, &out, &out); },
        [&] { return p11.GetMivraCerts(&out, &out); },
        [&] { return p11.GetPubKeyInfo(&n, 1, nullptr, nullptr); },
        [&] { return p11.DeleteObject(&n, 1, 1); },
        [&] { return p11.DeleteKeyPair(&n, 1, 1); },
        [&] { return p11.DeleteCert(&n, 1); },
        [&] { return p11.GetSlotList(&u32, &length); },
        [&] { return p11.GetTokenInfo(1, &info); },
        [&] { return p11.GenerateKeyPair(&n, 1, &out, &out); },
        [&] { return p11.ImportPriKey(&n, 1, &n); },
        [&] { return p11.ImportPubKey(&n, 1, &n, &n); },
        [&] { return p11.ImportCert(&n, 1, &n, nullptr); },
        [&] { return p11.ImportP12Cert(&n, 1, &n, nullptr, &n); },
        [&] { return p11.ExportCert(&n, 1, &out, nullptr); },
        [&] { return p11.CreateObject(&n, 1, &n, &n, 0); },
        [&] { return p11.ReadObject(&n, 1, &out, &out); },
        [&] { return p11.EnumObjects(1, &out, &out); },
        [&] { return p11.Encrypt(&n, 1, &n, &out); },
        [&] { return p11.Decrypt(&n, 1, &n, &out); },
        [&] { return p11.Sign(&n, 1, CKM_RSA_PKCS, &n, &out); },
        [&] { return p11.Verify(&n, 1, CKM_RSA_PKCS, &n, &n); },
        [&] { return p11.GenerateKey(0x80001100, &handle); },
        [&] { return p11.ImportSessionKey(0x80001100, &n, &handle); },
        [&] { return p11.ExportSessionKey(1, &out); },
        [&] { return p11.DevCipherEncrypt(0x80001100, 1, 1, 1, &n, &out); },
        [&] { return p11.DevCipherDecrypt(0x80001100, 1, 1, 1, &n, &out); },
    };
    // The number in a failure message is the position in the array, counted from 0: operation 3 is
    // SetPIN.
    for (size_t i = 0; i < std::size(operations); ++i) {
        EXPECT_EQ(operations[i](), CKR_GENERAL_ERROR) << "operation " << i;
    }
    // A failed query is "not logged in", never a non-zero code that reads as true.
    EXPECT_EQ(p11.IsLogin(), 0u);
}

TEST(P11InterSessionTest, WrapperForASlotOpensItsSessionAtOnce) {
    ResetFaults();
    // A slot other than 0 makes the constructor bind and open the session by itself; neither Init
    // nor OpenSession is called here.
    CP11Inter p11(SoftHsmToken::SlotID());
    EXPECT_EQ(P11Fault_Calls(P11_FAULT_OPEN_SESSION), 1u);
    uint32_t length = 0;
    // A null buffer asks for the length only, yet the query needs a session, so success shows that
    // the one opened above is usable.
    EXPECT_EQ(p11.EnumNames(nullptr, &length), 0u);
}

TEST(P11InterSessionTest, WrapperForSlotZeroHasNoSessionUntilOpenSession) {
    ResetFaults();
    CP11Inter p11(0);
    ASSERT_EQ(p11.Init(P11_FAULT_MODULE_PATH), 0u);
    EXPECT_EQ(P11Fault_Calls(P11_FAULT_OPEN_SESSION), 0u);
    uint32_t length = 0;
    // Bound but without a session: the answer differs from the CKR_GENERAL_ERROR of an unbound
    // wrapper, so a caller can tell the two states apart.
    EXPECT_EQ(p11.EnumNames(nullptr, &length), CKR_SESSION_HANDLE_INVALID);
    EXPECT_EQ(p11.OpenSession(SoftHsmToken::SlotID()), 0u);
    EXPECT_EQ(p11.EnumNames(nullptr, &length), 0u);
}

TEST(P11InterSessionTest, OpenSessionPassesTheModuleResultOn) {
    CP11Inter p11(0);
    ASSERT_EQ(p11.Init(P11_FAULT_MODULE_PATH), 0u);
    // No token sits in a slot with this number. The module's own code has to come through and not
    // be replaced by a general one.
    EXPECT_EQ(p11.OpenSession(0x7FFFFFF0), CKR_SLOT_ID_INVALID);
}

class P11InterLoginTest : public ::testing::Test {
protected:
    // If an ASSERT fails here, GoogleTest skips the body of the case but still runs TearDown.
    // Logout may then meet a wrapper without a session, which is why its result is ignored.
    void SetUp() override {
        ASSERT_EQ(m_p11.Init(P11_FAULT_MODULE_PATH), 0u);
        ASSERT_EQ(m_p11.OpenSession(SoftHsmToken::SlotID()), 0u);
    }
    // The login state belongs to the token, so no test leaves it logged in.
    void TearDown() override { (void)m_p11.Logout(); }

    // The PIN is taken by value, so the record refers to a local string that lives until Login has
    // returned.
    uint32_t Login(std::string pin) {
        tag_H_DATA data = DataOf(pin);
        return m_p11.Login(&data);
    }

    CP11Inter m_p11{0};
};

TEST_F(P11InterLoginTest, LoginStateFollowsLoginAndLogout) {
    EXPECT_EQ(m_p11.IsLogin(), 0u);
    EXPECT_EQ(Login("0000"), CKR_PIN_INCORRECT);
    EXPECT_EQ(m_p11.IsLogin(), 0u);
    EXPECT_EQ(Login(SoftHsmToken::kUserPin), 0u);
    EXPECT_EQ(m_p11.IsLogin(), 1u);
    // Logged in already, through this session or another one.
    EXPECT_EQ(Login(SoftHsmToken::kUserPin), 0u);
    CP11Inter other(SoftHsmToken::SlotID());
    // Login holds for all sessions an application has with the token, so a second wrapper sees it
    // without a login of its own.
    EXPECT_EQ(other.IsLogin(), 1u);
    std::string pin = SoftHsmToken::kUserPin;
    tag_H_DATA data = DataOf(pin);
    EXPECT_EQ(other.Login(&data), 0u);
    EXPECT_EQ(m_p11.Logout(), 0u);
    EXPECT_EQ(m_p11.IsLogin(), 0u);
}

TEST_F(P11InterLoginTest, LoginWithoutPinIsRefused) {
    EXPECT_EQ(m_p11.Login(nullptr), CKR_ARGUMENTS_BAD);
    // A length without data: the pointer has to be checked as well as the record, or the module
    // would be told to read 4 bytes from null.
    tag_H_DATA missing{nullptr, 4};
    EXPECT_EQ(m_p11.Login(&missing), CKR_ARGUMENTS_BAD);
}

TEST_F(P11InterLoginTest, SetPinChangesTheUserPin) {
    ASSERT_EQ(Login(SoftHsmToken::kUserPin), 0u);
    std::string oldPin = SoftHsmToken::kUserPin;
    std::string newPin = "87654321";
    tag_H_DATA oldData = DataOf(oldPin);
    tag_H_DATA newData = DataOf(newPin);
    ASSERT_EQ(m_p11.SetPIN(&oldData, &newData), 0u);
    // Logging out is needed before the old PIN is tried, because a login on a token that is
    // already logged in answers 0 and would say nothing about the PIN.
    ASSERT_EQ(m_p11.Logout(), 0u);
    EXPECT_EQ(Login(SoftHsmToken::kUserPin), CKR_PIN_INCORRECT);
    EXPECT_EQ(Login(newPin), 0u);
    // Puts the original PIN back, since the other cases log in to the same token with kUserPin.
    // The repeat after it offers a PIN that is no longer valid and must be refused without
    // changing anything.
    EXPECT_EQ(m_p11.SetPIN(&newData, &oldData), 0u);
    EXPECT_EQ(m_p11.SetPIN(&newData, &oldData), CKR_PIN_INCORRECT);
}

class P11InterSlotTest : public ::testing::Test {
protected:
    // Only the binding is set up: slot and token queries take a slot number and need no session.
    void SetUp() override { ASSERT_EQ(m_p11.Init(P11_FAULT_MODULE_PATH), 0u); }
    CP11Inter m_p11{0};
};

TEST_F(P11InterSlotTest, GetSlotListListsTheTokenSlot) {
    uint32_t slots[CP11Inter::kSlotListCap] = {};
    // Goes in as the capacity of the array and comes back as the number of slots written, so the
    // search below stops at count and not at the end of the array.
    uint32_t count = CP11Inter::kSlotListCap;
    ASSERT_EQ(m_p11.GetSlotList(slots, &count), 0u);
    ASSERT_GE(count, 1u);
    EXPECT_NE(std::find(slots, slots + count, SoftHsmToken::SlotID()), slots + count);
}

TEST_F(P11InterSlotTest, GetSlotListNeverWritesPastTheCallersArray) {
    uint32_t needed = 0;
    // With a null array the call only reports how many slots there are, and that number is the
    // reference for the check below.
    ASSERT_EQ(m_p11.GetSlotList(nullptr, &needed), 0u);
    ASSERT_GE(needed, 1u);
    uint32_t slots[2] = {0xAAAAAAAA, 0xAAAAAAAA};
    // A capacity of 0 is too small for the one or more slots present. The call has to report the
    // needed number and leave the array alone, which the fill pattern in the first element shows.
    uint32_t count = 0;
    EXPECT_EQ(m_p11.GetSlotList(slots, &count), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, needed);
    EXPECT_EQ(slots[0], 0xAAAAAAAA);
    EXPECT_EQ(m_p11.GetSlotList(slots, nullptr), CKR_ARGUMENTS_BAD);
}

TEST_F(P11InterSlotTest, GetTokenInfoFillsTheCallersRecord) {
    CK_TOKEN_INFO info{};
    ASSERT_EQ(m_p11.GetTokenInfo(SoftHsmToken::SlotID(), &info), 0u);
    // The label is a fixed field of 32 bytes, padded with blanks and without a terminator, so it
    // cannot be read as a C string. Two bytes are enough to see the label "t" and the first blank
    // after it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.label), 2), "t ");
    EXPECT_NE(info.flags & CKF_TOKEN_INITIALIZED, 0u);
    EXPECT_EQ(m_p11.GetTokenInfo(0x7FFFFFF0, &info), CKR_SLOT_ID_INVALID);
}

}  // namespace
