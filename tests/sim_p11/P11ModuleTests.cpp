// Function list, initialisation, slots, tokens and sessions.
#include <algorithm>
#include <cstring>
#include <future>
#include <set>

#include "tests/sim_p11/P11Fixtures.h"

namespace ukeysim::testing {
namespace {

// Runs without a fixture because the function list must be available before C_Initialize.
TEST(P11FunctionListTest, EveryEntryIsFilledAndUnsupportedOnesSaySo) {
    CK_FUNCTION_LIST_PTR f = nullptr;
    ASSERT_CKR(CKR_OK, C_GetFunctionList(&f));
    EXPECT_EQ(f->version.major, 2);
    EXPECT_EQ(f->version.minor, 40);
    // The list is a version followed by function pointers only, so from C_Initialize on it can be
    // walked as an array.
    const auto* entries = reinterpret_cast<void* const*>(&f->C_Initialize);
    // Subtracting the offset leaves out the version and whatever padding follows it. With 8-byte
    // pointers and natural alignment that is (552 - 8) / 8 = 68.
    const size_t entryCount =
        (sizeof(CK_FUNCTION_LIST) - offsetof(CK_FUNCTION_LIST, C_Initialize)) / sizeof(void*);
    EXPECT_EQ(entryCount, 68u);
    for (size_t i = 0; i < entryCount; ++i) {
        EXPECT_NE(entries[i], nullptr) << "entry " << i;
    }
    EXPECT_CKR(CKR_ARGUMENTS_BAD, C_GetFunctionList(nullptr));
}

// Before C_Initialize only C_Initialize and C_GetFunctionList answer anything else; the
// entries the key does not offer included.
TEST(P11InitialiseTest, EveryOtherEntryNeedsAnInitialisedModule) {
    CK_FUNCTION_LIST_PTR f = nullptr;
    ASSERT_CKR(CKR_OK, C_GetFunctionList(&f));
// Makes a pair of the call's source text and a lambda that performs it later. The text names the
// entry when a check fails, so the two cannot drift apart.
#define UNINITIALISED(call)            \
    {                                  \
#call, [f] { return f->call; } \
    }
    // Many of these arguments are null or name sessions that do not exist. Each entry must
    // therefore look at the module state before it checks or follows an argument, or it would give
    // another code or crash.
    const std::vector<std::pair<const char*, std::function<CK_RV()>>> calls = {
        UNINITIALISED(C_Finalize(nullptr)),
        UNINITIALISED(C_GetInfo(nullptr)),
        UNINITIALISED(C_GetSlotList(CK_TRUE, nullptr, nullptr)),
        UNINITIALISED(C_GetSlotInfo(1, nullptr)),
        UNINITIALISED(C_GetTokenInfo(1, nullptr)),
        UNINITIALISED(C_GetMechanismList(1, nullptr, nullptr)),
        UNINITIALISED(C_GetMechanismInfo(1, CKM_RSA_PKCS, nullptr)),
        UNINITIALISED(C_InitToken(1, nullptr, 0, nullptr)),
        UNINITIALISED(C_InitPIN(1, nullptr, 0)),
        UNINITIALISED(C_SetPIN(1, nullptr, 0, nullptr, 0)),
        UNINITIALISED(C_OpenSession(1, CKF_SERIAL_SESSION, nullptr, nullptr, nullptr)),
        UNINITIALISED(C_CloseSession(1)),
        UNINITIALISED(C_CloseAllSessions(1)),
        UNINITIALISED(C_GetSessionInfo(1, nullptr)),
        UNINITIALISED(C_GetOperationState(1, nullptr, nullptr)),
        UNINITIALISED(C_SetOperationState(1, nullptr, 0, 0, 0)),
        UNINITIALISED(C_Login(1, CKU_USER, nullptr, 0)),
        UNINITIALISED(C_Logout(1)),
        UNINITIALISED(C_CreateObject(1, nullptr, 0, nullptr)),
        UNINITIALISED(C_CopyObject(1, 1, nullptr, 0, nullptr)),
        UNINITIALISED(C_DestroyObject(1, 1)),
        UNINITIALISED(C_GetObjectSize(1, 1, nullptr)),
        UNINITIALISED(C_GetAttributeValue(1, 1, nullptr, 0)),
        UNINITIALISED(C_SetAttributeValue(1, 1, nullptr, 0)),
        UNINITIALISED(C_FindObjectsInit(1, nullptr, 0)),
        UNINITIALISED(C_FindObjects(1, nullptr, 0, nullptr)),
        UNINITIALISED(C_FindObjectsFinal(1)),
        UNINITIALISED(C_EncryptInit(1, nullptr, 1)),
        UNINITIALISED(C_Encrypt(1, nullptr, 0, nullptr, nullptr)),
        UNINITIALISED(C_EncryptUpdate(1, nullptr, 0, nullptr, nullptr)),
        UNINITIALISED(C_EncryptFinal(1, nullptr, nullptr)),
        UNINITIALISED(C_DecryptInit(1, nullptr, 1)),
        UNINITIALISED(C_Decrypt(1, nullptr, 0, nullptr, nullptr)),
        UNINITIALISED(C_DecryptUpdate(1, nullptr, 0, nullptr, nullptr)),
        UNINITIALISED(C_DecryptFinal(1, nullptr, nullptr)),
        UNINITIALISED(C_DigestInit(1, nullptr)),
        UNINITIALISED(C_Digest(1, nullptr, 0, nullptr, nullptr)),
        UNINITIALISED(C_DigestUpdate(1, nullptr, 0)),
        UNINITIALISED(C_DigestKey(1, 1)),
        UNINITIALISED(C_DigestFinal(1, nullptr, nullptr)),
        UNINITIALISED(C_SignInit(1, nullptr, 1)),
        UNINITIALISED(C_Sign(1, nullptr, 0, nullptr, nullptr)),
        UNINITIALISED(C_SignUpdate(1, nullptr, 0)),
        UNINITIALISED(C_SignFinal(1, nullptr, nullptr)),
        UNINITIALISED(C_SignRecoverInit(1, nullptr, 1)),
        UNINITIALISED(C_SignRecover(1, nullptr, 0, nullptr, nullptr)),
        UNINITIALISED(C_VerifyInit(1, nullptr, 1)),
        UNINITIALISED(C_Verify(1, nullptr, 0, nullptr, 0)),
        UNINITIALISED(C_VerifyUpdate(1, nullptr, 0)),
        UNINITIALISED(C_VerifyFinal(1, nullptr, 0)),
        UNINITIALISED(C_VerifyRecoverInit(1, nullptr, 1)),
        UNINITIALISED(C_VerifyRecover(1, nullptr, 0, nullptr, nullptr)),
        UNINITIALISED(C_DigestEncryptUpdate(1, nullptr, 0, nullptr, nullptr)),
        UNINITIALISED(C_DecryptDigestUpdate(1, nullptr, 0, nullptr, nullptr)),
        UNINITIALISED(C_SignEncryptUpdate(1, nullptr, 0, nullptr, nullptr)),
        UNINITIALISED(C_DecryptVerifyUpdate(1, nullptr, 0, nullptr, nullptr)),
        UNINITIALISED(C_GenerateKey(1, nullptr, nullptr, 0, nullptr)),
        UNINITIALISED(C_GenerateKeyPair(1, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr)),
        UNINITIALISED(C_WrapKey(1, nullptr, 1, 1, nullptr, nullptr)),
        UNINITIALISED(C_UnwrapKey(1, nullptr, 1, nullptr, 0, nullptr, 0, nullptr)),
        UNINITIALISED(C_DeriveKey(1, nullptr, 1, nullptr, 0, nullptr)),
        UNINITIALISED(C_SeedRandom(1, nullptr, 0)),
        UNINITIALISED(C_GenerateRandom(1, nullptr, 0)),
        UNINITIALISED(C_GetFunctionStatus(1)),
        UNINITIALISED(C_CancelFunction(1)),
        UNINITIALISED(C_WaitForSlotEvent(CKF_DONT_BLOCK, nullptr, nullptr)),
    };
#undef UNINITIALISED
    // That is the 68 entries less C_Initialize and C_GetFunctionList. The count catches an entry
    // forgotten in the table.
    EXPECT_EQ(calls.size(), 66u);
    for (const auto& [name, call] : calls) {
        EXPECT_CKR(CKR_CRYPTOKI_NOT_INITIALIZED, call()) << name;
    }
}

TEST_F(P11ModuleTest, UnsupportedEntriesSaySoOnceInitialised) {
    // The same two entries report an uninitialised module in the test above, so the state check
    // comes first and the missing support second.
    EXPECT_CKR(CKR_FUNCTION_NOT_SUPPORTED, m_f->C_InitToken(m_slot, nullptr, 0, nullptr));
    // No session has been opened in this fixture, so the answer cannot depend on the handle.
    EXPECT_CKR(CKR_FUNCTION_NOT_SUPPORTED, m_f->C_DigestInit(1, nullptr));
}

// Slot events come from the store: a key plugged or pulled by anyone, taken at once with
// CKF_DONT_BLOCK or waited for, and a wait ends when the module is finalised.
TEST_F(P11ModuleTest, SlotEventsFollowThePlugsAndPullsOfTheStore) {
    CK_SLOT_ID slot = 0;
    int reserved = 0;
    // The slot pointer is required and the reserved pointer must be null, even when no event is
    // waiting.
    EXPECT_CKR(CKR_ARGUMENTS_BAD, m_f->C_WaitForSlotEvent(CKF_DONT_BLOCK, nullptr, nullptr));
    EXPECT_CKR(CKR_ARGUMENTS_BAD, m_f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, &reserved));
    // Key "k1" was plugged before C_Initialize, so it does not count as an event.
    EXPECT_CKR(CKR_NO_EVENT, m_f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr));

    // Writing the new key and plugging it may be two events, both of its slot.
    const uint32_t k2 = m_temp.createKey("k2");
    std::vector<CK_SLOT_ID> events;
    // Takes events until none is left. One that stayed behind would satisfy the blocking wait
    // below before the key is pulled.
    while (m_f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr) == CKR_OK) {
        events.push_back(slot);
    }
    EXPECT_FALSE(events.empty());
    // Every event must name the new slot. std::ssize gives a signed size to match the type that
    // std::count returns.
    EXPECT_EQ(std::count(events.begin(), events.end(), k2), std::ssize(events));

    // Flags of 0 make the call block, and std::launch::async gives it a thread of its own. A
    // deferred call would start only at get(). The pull may come before or after the wait begins,
    // since an event already there is taken at once.
    std::future<CK_RV> pulled =
        std::async(std::launch::async, [&] { return m_f->C_WaitForSlotEvent(0, &slot, nullptr); });
    ASSERT_TRUE(m_temp.store().pull("k2"));
    ASSERT_CKR(CKR_OK, pulled.get());
    // The other thread writes slot, so it is read only after get() has returned.
    EXPECT_EQ(slot, k2);
    // A pull may also give more than one event, and all of them must belong to the same slot.
    while (m_f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr) == CKR_OK) {
        EXPECT_EQ(slot, k2);
    }

    // This wait has its own slot variable and so shares no output with the test's thread.
    std::future<CK_RV> finalised = std::async(std::launch::async, [&] {
        CK_SLOT_ID ignored = 0;
        return m_f->C_WaitForSlotEvent(0, &ignored, nullptr);
    });
    // The wait may begin before or after the finalising; either way it ends.
    ASSERT_CKR(CKR_OK, m_f->C_Finalize(nullptr));
    // The code is the same in both orders: a wait under way is ended with it, and one that starts
    // late finds the module already finalised.
    EXPECT_CKR(CKR_CRYPTOKI_NOT_INITIALIZED, finalised.get());
    // Initialising again leaves the module in the state that TearDown expects, and the check after
    // it shows that no earlier event carried over.
    ASSERT_CKR(CKR_OK, m_f->C_Initialize(nullptr));
    EXPECT_CKR(CKR_NO_EVENT, m_f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr));
}

TEST_F(P11ModuleTest, PlugsAndPullsBeforeTheFirstWaitAreReported) {
    const uint32_t k2 = m_temp.createKey("k2");
    ASSERT_TRUE(m_temp.store().pull("k1"));
    std::set<CK_SLOT_ID> events;
    CK_SLOT_ID slot = 0;
    while (m_f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr) == CKR_OK) {
        events.insert(slot);
    }
    EXPECT_EQ(events, (std::set<CK_SLOT_ID>{m_slot, k2}));
}

TEST_F(P11ModuleTest, APulledSlotStaysListedWithoutItsTokenUntilTheNextCount) {
    CK_ULONG count = 0;
    ASSERT_CKR(CKR_OK, m_f->C_GetSlotList(CK_TRUE, nullptr, &count));
    ASSERT_EQ(count, 1u);
    CK_SLOT_ID listed = 0;
    ASSERT_CKR(CKR_OK, m_f->C_GetSlotList(CK_TRUE, &listed, &count));
    ASSERT_EQ(listed, m_slot);
    CK_SESSION_HANDLE session = 0;
    ASSERT_CKR(CKR_OK, m_f->C_OpenSession(m_slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session));
    ASSERT_TRUE(m_temp.store().pull("k1"));

    CK_SLOT_INFO slotInfo{};
    ASSERT_CKR(CKR_OK, m_f->C_GetSlotInfo(m_slot, &slotInfo));
    EXPECT_EQ(slotInfo.flags & CKF_TOKEN_PRESENT, 0u);
    EXPECT_NE(slotInfo.flags & CKF_REMOVABLE_DEVICE, 0u);
    CK_TOKEN_INFO tokenInfo{};
    EXPECT_CKR(CKR_TOKEN_NOT_PRESENT, m_f->C_GetTokenInfo(m_slot, &tokenInfo));
    EXPECT_CKR(CKR_TOKEN_NOT_PRESENT,
               m_f->C_OpenSession(m_slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session));
    EXPECT_CKR(CKR_OK, m_f->C_CloseAllSessions(m_slot));
    // Slots the module never named stay unknown.
    EXPECT_CKR(CKR_SLOT_ID_INVALID, m_f->C_GetSlotInfo(m_slot + 1, &slotInfo));

    // Plugged again, the listed slot holds its token again.
    m_temp.store().plug("k1");
    ASSERT_CKR(CKR_OK, m_f->C_GetSlotInfo(m_slot, &slotInfo));
    EXPECT_NE(slotInfo.flags & CKF_TOKEN_PRESENT, 0u);
    ASSERT_TRUE(m_temp.store().pull("k1"));

    // A new count forgets it.
    ASSERT_CKR(CKR_OK, m_f->C_GetSlotList(CK_FALSE, nullptr, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_CKR(CKR_SLOT_ID_INVALID, m_f->C_GetSlotInfo(m_slot, &slotInfo));
}

TEST_F(P11ModuleTest, ASlotNamedByAnEventCanBeAskedAboutAfterItsPull) {
    CK_SLOT_ID slot = 0;
    EXPECT_CKR(CKR_NO_EVENT, m_f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr));
    const uint32_t k2 = m_temp.createKey("k2");
    ASSERT_TRUE(m_temp.store().pull("k2"));
    ASSERT_CKR(CKR_OK, m_f->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr));
    EXPECT_EQ(slot, k2);
    CK_SLOT_INFO info{};
    ASSERT_CKR(CKR_OK, m_f->C_GetSlotInfo(slot, &info));
    EXPECT_EQ(info.flags & CKF_TOKEN_PRESENT, 0u);
}

// Uses no module fixture because it needs to see the module before its first C_Initialize.
TEST(P11InitialiseTest, ArgumentsAndStateAreChecked) {
    TempStore temp;
    CK_FUNCTION_LIST_PTR f = nullptr;
    ASSERT_CKR(CKR_OK, C_GetFunctionList(&f));
    CK_ULONG slotCount = 0;
    EXPECT_CKR(CKR_CRYPTOKI_NOT_INITIALIZED, f->C_GetSlotList(CK_TRUE, nullptr, &slotCount));
    // All other fields are zero, so the reserved pointer is the only thing to object to.
    CK_C_INITIALIZE_ARGS args{};
    int dummy = 0;
    args.pReserved = &dummy;
    EXPECT_CKR(CKR_ARGUMENTS_BAD, f->C_Initialize(&args));
    args.pReserved = nullptr;
    args.flags = CKF_OS_LOCKING_OK;
    // This succeeds only if the refused call before it left the module uninitialised.
    ASSERT_CKR(CKR_OK, f->C_Initialize(&args));
    EXPECT_CKR(CKR_CRYPTOKI_ALREADY_INITIALIZED, f->C_Initialize(nullptr));
    EXPECT_CKR(CKR_OK, f->C_Finalize(nullptr));
    // Finalising is not repeatable: the second call is refused like any other on an uninitialised
    // module.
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
    ASSERT_CKR(CKR_OK, m_f->C_GetSlotList(CK_TRUE, nullptr, &slotCount));
    EXPECT_EQ(slotCount, 1u);
    CK_SLOT_INFO info{};
    EXPECT_CKR(CKR_SLOT_ID_INVALID, m_f->C_GetSlotInfo(2, &info));
    EXPECT_CKR(CKR_OK, m_f->C_GetSlotInfo(1, &info));
    EXPECT_NE(info.flags & CKF_TOKEN_PRESENT, 0u);
}

TEST_F(P11ModuleTest, TokenInfoIsPaddedAndCarriesThePinState) {
    CK_TOKEN_INFO info{};
    ASSERT_CKR(CKR_OK, m_f->C_GetTokenInfo(m_slot, &info));
    // Token strings have a fixed width, are filled with blanks and have no terminator, so the
    // length is given explicitly. The label is 8 + 24 = 32 characters and the serial number 4 + 12
    // = 16.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.label), 32),
              "Label k1" + std::string(24, ' '));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.serialNumber), 16),
              "SNk1" + std::string(12, ' '));
    EXPECT_NE(info.flags & CKF_LOGIN_REQUIRED, 0u);
    EXPECT_NE(info.flags & CKF_USER_PIN_INITIALIZED, 0u);

    // One stored PIN state and the exact PIN flags the token must show for it.
    struct Case {
        uint8_t tries;
        bool neverSet;
        CK_FLAGS expected;
    };
    // Masks out the other token flags, such as CKF_LOGIN_REQUIRED, so that the comparison can be
    // exact and also catches a PIN flag that should be off.
    const CK_FLAGS pinBits = CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED |
                             CKF_USER_PIN_TO_BE_CHANGED;
    // Six tries raise no flag and four count as low. One try is both low and final, while zero
    // gives only the locked flag. A PIN that was never set asks for a change even with all six
    // tries left.
    for (const Case& c :
         {Case{6, false, 0}, Case{4, false, CKF_USER_PIN_COUNT_LOW},
          Case{1, false, CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY},
          Case{0, false, CKF_USER_PIN_LOCKED}, Case{6, true, CKF_USER_PIN_TO_BE_CHANGED}}) {
        // The store is changed behind the running module, so each C_GetTokenInfo has to report the
        // current key and not a copy from initialisation.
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
    // CKF_RW_SESSION alone lacks CKF_SERIAL_SESSION, which every session must ask for.
    EXPECT_CKR(CKR_SESSION_PARALLEL_NOT_SUPPORTED,
               m_f->C_OpenSession(m_slot, CKF_RW_SESSION, nullptr, nullptr, &session));
    // The flags are good here, so the unknown slot is the reason for the refusal.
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
    // The first use after the pull reports the removed device and also drops the session. The
    // second use therefore finds no such handle, and swapping the two checks would fail.
    EXPECT_CKR(CKR_DEVICE_REMOVED, m_f->C_GetSessionInfo(session, &info));
    EXPECT_CKR(CKR_SESSION_HANDLE_INVALID, m_f->C_GetSessionInfo(session, &info));
}

TEST_F(P11ModuleTest, MechanismsSayWhatTheyDoAndForWhichKeySizes) {
    CK_ULONG mechanismCount = 0;
    ASSERT_CKR(CKR_OK, m_f->C_GetMechanismList(m_slot, nullptr, &mechanismCount));
    std::vector<CK_MECHANISM_TYPE> mechanisms(mechanismCount);
    ASSERT_CKR(CKR_OK, m_f->C_GetMechanismList(m_slot, mechanisms.data(), &mechanismCount));
    EXPECT_EQ(mechanisms.front(), CKM_RSA_PKCS_KEY_PAIR_GEN);
    constexpr CK_FLAGS kSign = CKF_SIGN | CKF_VERIFY;
    constexpr CK_FLAGS kEc = kSign | CKF_EC_F_P | CKF_EC_NAMEDCURVE | CKF_EC_UNCOMPRESS;
    const struct {
        CK_MECHANISM_TYPE type;
        CK_FLAGS flags;
        CK_ULONG minBits, maxBits;
    } cases[] = {
        {CKM_SHA256_RSA_PKCS, kSign, 1024, 4096},
        {CKM_RSA_PKCS_PSS, kSign, 1024, 4096},
        {CKM_SHA256_RSA_PKCS_PSS, kSign, 1024, 4096},
        {CKM_SHA384_RSA_PKCS_PSS, kSign, 1024, 4096},
        {CKM_SHA512_RSA_PKCS_PSS, kSign, 1024, 4096},
        {CKM_ECDSA, kEc, 256, 384},
        {CKM_ECDSA_SHA256, kEc, 256, 384},
        {CKM_ECDSA_SHA384, kEc, 256, 384},
    };
    for (const auto& c : cases) {
        EXPECT_NE(std::find(mechanisms.begin(), mechanisms.end(), c.type), mechanisms.end())
            << c.type;
        CK_MECHANISM_INFO info{};
        EXPECT_CKR(CKR_OK, m_f->C_GetMechanismInfo(m_slot, c.type, &info));
        EXPECT_EQ(info.flags & ~CKF_HW, c.flags) << c.type;
        EXPECT_EQ(info.ulMinKeySize, c.minBits) << c.type;
        EXPECT_EQ(info.ulMaxKeySize, c.maxBits) << c.type;
    }
    CK_MECHANISM_INFO info{};
    EXPECT_CKR(CKR_MECHANISM_INVALID, m_f->C_GetMechanismInfo(m_slot, 0x80110002, &info));
}

}  // namespace
}  // namespace ukeysim::testing
