// Function list, initialisation, slots, tokens and sessions.
#include <cstring>

#include "tests/sim_p11/P11Fixtures.h"

namespace ukeysim::testing {
namespace {

TEST(P11FunctionListTest, EveryEntryIsFilledAndUnsupportedOnesSaySo) {
    CK_FUNCTION_LIST_PTR f = nullptr;
    ASSERT_CKR(CKR_OK, C_GetFunctionList(&f));
    EXPECT_EQ(f->version.major, 2);
    EXPECT_EQ(f->version.minor, 40);
    const auto* entries = reinterpret_cast<void* const*>(&f->C_Initialize);
    const size_t entryCount =
        (sizeof(CK_FUNCTION_LIST) - offsetof(CK_FUNCTION_LIST, C_Initialize)) / sizeof(void*);
    EXPECT_EQ(entryCount, 68u);
    for (size_t i = 0; i < entryCount; ++i) {
        EXPECT_NE(entries[i], nullptr) << "entry " << i;
    }
    EXPECT_CKR(CKR_FUNCTION_NOT_SUPPORTED, f->C_InitToken(1, nullptr, 0, nullptr));
    EXPECT_CKR(CKR_FUNCTION_NOT_SUPPORTED, f->C_DigestInit(1, nullptr));
    EXPECT_CKR(CKR_FUNCTION_NOT_SUPPORTED, f->C_WaitForSlotEvent(0, nullptr, nullptr));
    EXPECT_CKR(CKR_ARGUMENTS_BAD, C_GetFunctionList(nullptr));
}

TEST(P11InitialiseTest, ArgumentsAndStateAreChecked) {
    TempStore temp;
    CK_FUNCTION_LIST_PTR f = nullptr;
    ASSERT_CKR(CKR_OK, C_GetFunctionList(&f));
    CK_ULONG slotCount = 0;
    EXPECT_CKR(CKR_CRYPTOKI_NOT_INITIALIZED, f->C_GetSlotList(CK_TRUE, nullptr, &slotCount));
    CK_C_INITIALIZE_ARGS args{};
    int dummy = 0;
    args.pReserved = &dummy;
    EXPECT_CKR(CKR_ARGUMENTS_BAD, f->C_Initialize(&args));
    args.pReserved = nullptr;
    args.flags = CKF_OS_LOCKING_OK;
    ASSERT_CKR(CKR_OK, f->C_Initialize(&args));
    EXPECT_CKR(CKR_CRYPTOKI_ALREADY_INITIALIZED, f->C_Initialize(nullptr));
    EXPECT_CKR(CKR_OK, f->C_Finalize(nullptr));
    EXPECT_CKR(CKR_CRYPTOKI_NOT_INITIALIZED, f->C_Finalize(nullptr));
}

TEST_F(P11ModuleTest, SlotListFollowsPluggedKeysWithBufferRules) {
    m_temp.createKey("k2");
    CK_ULONG slotCount = 0;
    ASSERT_CKR(CKR_OK, m_f->C_GetSlotList(CK_TRUE, nullptr, &slotCount));
    EXPECT_EQ(slotCount, 2u);
    CK_SLOT_ID slots[2] = {};
    slotCount = 1;
    EXPECT_CKR(CKR_BUFFER_TOO_SMALL, m_f->C_GetSlotList(CK_TRUE, slots, &slotCount));
    EXPECT_EQ(slotCount, 2u);
    ASSERT_CKR(CKR_OK, m_f->C_GetSlotList(CK_TRUE, slots, &slotCount));
    EXPECT_EQ(slots[0], 1u);
    EXPECT_EQ(slots[1], 2u);

    m_temp.store().pull("k2");
    CK_SLOT_INFO info{};
    EXPECT_CKR(CKR_SLOT_ID_INVALID, m_f->C_GetSlotInfo(2, &info));
    EXPECT_CKR(CKR_OK, m_f->C_GetSlotInfo(1, &info));
    EXPECT_NE(info.flags & CKF_TOKEN_PRESENT, 0u);
}

TEST_F(P11ModuleTest, TokenInfoIsPaddedAndCarriesThePinState) {
    CK_TOKEN_INFO info{};
    ASSERT_CKR(CKR_OK, m_f->C_GetTokenInfo(m_slot, &info));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.label), 32),
              "Label k1" + std::string(24, ' '));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.serialNumber), 16),
              "SNk1" + std::string(12, ' '));
    EXPECT_NE(info.flags & CKF_LOGIN_REQUIRED, 0u);
    EXPECT_NE(info.flags & CKF_USER_PIN_INITIALIZED, 0u);

    struct Case {
        uint8_t tries;
        bool neverSet;
        CK_FLAGS expected;
    };
    const CK_FLAGS pinBits = CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED |
                             CKF_USER_PIN_TO_BE_CHANGED;
    for (const Case& c :
         {Case{6, false, 0}, Case{4, false, CKF_USER_PIN_COUNT_LOW},
          Case{1, false, CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY},
          Case{0, false, CKF_USER_PIN_LOCKED}, Case{6, true, CKF_USER_PIN_TO_BE_CHANGED}}) {
        m_temp.store().modifyKey("k1", [&c](VirtualKey& key) {
            key.remainingTries = c.tries;
            key.pinNeverSet = c.neverSet;
        });
        ASSERT_CKR(CKR_OK, m_f->C_GetTokenInfo(m_slot, &info));
        EXPECT_EQ(info.flags & pinBits, c.expected) << "tries " << int(c.tries);
    }
}

TEST_F(P11ModuleTest, SessionsAcceptTheVendorFlagsAndEndWithThePulledKey) {
    CK_SESSION_HANDLE session = 0;
    EXPECT_CKR(CKR_SESSION_PARALLEL_NOT_SUPPORTED,
               m_f->C_OpenSession(m_slot, CKF_RW_SESSION, nullptr, nullptr, &session));
    EXPECT_CKR(CKR_SLOT_ID_INVALID,
               m_f->C_OpenSession(99, kToolSessionFlags, nullptr, nullptr, &session));
    ASSERT_CKR(CKR_OK, m_f->C_OpenSession(m_slot, kToolSessionFlags, nullptr, nullptr, &session));
    CK_SESSION_INFO info{};
    ASSERT_CKR(CKR_OK, m_f->C_GetSessionInfo(session, &info));
    EXPECT_EQ(info.state, CKS_RW_PUBLIC_SESSION);
    EXPECT_EQ(info.slotID, m_slot);
    EXPECT_CKR(CKR_SESSION_HANDLE_INVALID, m_f->C_GetSessionInfo(session + 100, &info));
    EXPECT_CKR(CKR_ARGUMENTS_BAD, m_f->C_GetSessionInfo(session, nullptr));

    // Plugged again into the same slot, it is still another plugging.
    m_temp.store().pull("k1");
    m_temp.store().plug("k1");
    EXPECT_CKR(CKR_DEVICE_REMOVED, m_f->C_GetSessionInfo(session, &info));
    EXPECT_CKR(CKR_SESSION_HANDLE_INVALID, m_f->C_GetSessionInfo(session, &info));
}

TEST_F(P11ModuleTest, MechanismsAreRsaOnly) {
    CK_ULONG mechanismCount = 0;
    ASSERT_CKR(CKR_OK, m_f->C_GetMechanismList(m_slot, nullptr, &mechanismCount));
    std::vector<CK_MECHANISM_TYPE> mechanisms(mechanismCount);
    ASSERT_CKR(CKR_OK, m_f->C_GetMechanismList(m_slot, mechanisms.data(), &mechanismCount));
    EXPECT_EQ(mechanisms.front(), CKM_RSA_PKCS_KEY_PAIR_GEN);
    CK_MECHANISM_INFO info{};
    EXPECT_CKR(CKR_OK, m_f->C_GetMechanismInfo(m_slot, CKM_SHA256_RSA_PKCS, &info));
    EXPECT_NE(info.flags & CKF_SIGN, 0u);
    EXPECT_CKR(CKR_MECHANISM_INVALID, m_f->C_GetMechanismInfo(m_slot, 0x80110002, &info));
}

}  // namespace
}  // namespace ukeysim::testing
