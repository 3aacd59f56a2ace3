// The security officer of a key: its login with its own tries, the session rules that come
// with it, and the user PIN it sets with C_InitPIN.
#include "tests/sim_p11/P11Fixtures.h"

namespace ukeysim::testing {
namespace {

constexpr const char* kSoPin = "officer-77";

// Adds an officer PIN to the key of the base fixture, and short forms of the PIN calls for that
// session.
class P11OfficerTest : public P11SessionTest {
protected:
    void SetUp() override {
        P11SessionTest::SetUp();
        m_temp.store().modifyKey("k1", [](VirtualKey& key) { key.resetSoPin(kSoPin); });
    }

    // The PIN is taken by value because C_Login wants a pointer to non-const characters. A session
    // of 0, which is CK_INVALID_HANDLE, stands for the fixture's session.
    CK_RV login(CK_USER_TYPE user, std::string pin, CK_SESSION_HANDLE session = 0) {
        return m_f->C_Login(session == 0 ? m_session : session, user,
                            reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()), pin.size());
    }
    CK_RV initPin(std::string pin) {
        return m_f->C_InitPIN(m_session, reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()), pin.size());
    }
    CK_RV setPin(std::string from, std::string to) {
        return m_f->C_SetPIN(m_session, reinterpret_cast<CK_UTF8CHAR_PTR>(from.data()), from.size(),
                             reinterpret_cast<CK_UTF8CHAR_PTR>(to.data()), to.size());
    }
    // Asks the token anew on each call, so a test can watch the flags change after a login
    // attempt. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    CK_FLAGS tokenFlags() {
        CK_TOKEN_INFO info{};
        EXPECT_CKR(CKR_OK, m_f->C_GetTokenInfo(m_slot, &info));
        return info.flags;
    }
    // On success the session stays open and the caller has to close it if it would be in the way,
    // as an open read-only session bars the officer's login. When an error is expected the result
    // is of no use.
    CK_SESSION_HANDLE openReadOnly(CK_RV expected = CKR_OK) {
        CK_SESSION_HANDLE session = 0;
        EXPECT_CKR(expected,
                   m_f->C_OpenSession(m_slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session));
        return session;
    }
};

// Runs the officer's counter down twice: once by a single try, which a correct login makes good,
// and then to the end, with the user's counter untouched throughout.
TEST_F(P11OfficerTest, OfficerLoginHasItsOwnTriesAndBlocks) {
    EXPECT_CKR(CKR_PIN_INCORRECT, login(CKU_SO, "wrong-pin"));
    // This is a snapshot of the key. The loop below uses just its maximum, which the logins do not
    // change.
    VirtualKey key = m_temp.store().readKey("k1");
    EXPECT_EQ(key.soRemainingTries, key.soMaxTries - 1);
    EXPECT_EQ(key.remainingTries, key.maxTries);
    EXPECT_NE(tokenFlags() & CKF_SO_PIN_COUNT_LOW, 0u);

    ASSERT_CKR(CKR_OK, login(CKU_SO, kSoPin));
    EXPECT_EQ(tokenFlags() & CKF_SO_PIN_COUNT_LOW, 0u);
    CK_SESSION_INFO info{};
    ASSERT_CKR(CKR_OK, m_f->C_GetSessionInfo(m_session, &info));
    EXPECT_EQ(info.state, CKS_RW_SO_FUNCTIONS);
    // The officer sees no private objects and cannot use private keys.
    const std::string hidden = "hidden";
    EXPECT_TRUE(find({attrBytes(CKA_LABEL, hidden)}).empty());
    CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY;
    EXPECT_TRUE(find({attr(CKA_CLASS, privateKey)}).empty());
    CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
    // The handle is found all the same, since the container names it. The refusal comes from
    // C_SignInit, for which an officer does not count as a logged-in user.
    EXPECT_CKR(CKR_USER_NOT_LOGGED_IN,
               m_f->C_SignInit(m_session, &mechanism, containerObject(CKO_PRIVATE_KEY, 1)));
    ASSERT_CKR(CKR_OK, m_f->C_Logout(m_session));

    // The login above restored the full count. With a maximum of 5, for example, the loop makes
    // four wrong tries, left running from 4 to 1, and one try remains.
    for (int left = key.soMaxTries - 1; left >= 1; --left) {
        EXPECT_CKR(CKR_PIN_INCORRECT, login(CKU_SO, "wrong-pin")) << left;
    }
    EXPECT_NE(tokenFlags() & CKF_SO_PIN_FINAL_TRY, 0u);
    // The try that uses up the counter already answers CKR_PIN_LOCKED, not CKR_PIN_INCORRECT. From
    // then on the correct PIN is refused too.
    EXPECT_CKR(CKR_PIN_LOCKED, login(CKU_SO, "wrong-pin"));
    EXPECT_CKR(CKR_PIN_LOCKED, login(CKU_SO, kSoPin));
    EXPECT_NE(tokenFlags() & CKF_SO_PIN_LOCKED, 0u);
    EXPECT_CKR(CKR_OK, login(CKU_USER, TempStore::kPin));
}

TEST_F(P11OfficerTest, OfficerAndUserExcludeEachOtherAndReadOnlySessions) {
    const CK_SESSION_HANDLE readOnly = openReadOnly();
    // An officer login puts the token's sessions in a read-write state, so it cannot begin while a
    // read-only session is open. The reverse is checked below.
    EXPECT_CKR(CKR_SESSION_READ_ONLY_EXISTS, login(CKU_SO, kSoPin));
    ASSERT_CKR(CKR_OK, m_f->C_CloseSession(readOnly));

    ASSERT_CKR(CKR_OK, login(CKU_SO, kSoPin));
    EXPECT_CKR(CKR_USER_ALREADY_LOGGED_IN, login(CKU_SO, kSoPin));
    EXPECT_CKR(CKR_USER_ANOTHER_ALREADY_LOGGED_IN, login(CKU_USER, TempStore::kPin));
    openReadOnly(CKR_SESSION_READ_WRITE_SO_EXISTS);
    ASSERT_CKR(CKR_OK, m_f->C_Logout(m_session));

    ASSERT_CKR(CKR_OK, login(CKU_USER, TempStore::kPin));
    EXPECT_CKR(CKR_USER_ANOTHER_ALREADY_LOGGED_IN, login(CKU_SO, kSoPin));
    // A context-specific login confirms an operation that is already under way. None is, so even
    // the correct PIN is refused.
    EXPECT_CKR(CKR_OPERATION_NOT_INITIALIZED, login(CKU_CONTEXT_SPECIFIC, TempStore::kPin));
}

TEST_F(P11OfficerTest, InitPinUnblocksTheUserPin) {
    // Zero remaining tries is the blocked state of the user PIN.
    m_temp.store().modifyKey("k1", [](VirtualKey& key) { key.remainingTries = 0; });
    // C_InitPIN names no user; it acts for the officer logged in on the session, so without that
    // login it is refused.
    EXPECT_CKR(CKR_USER_NOT_LOGGED_IN, initPin("fresh-pin"));
    ASSERT_CKR(CKR_OK, login(CKU_SO, kSoPin));
    EXPECT_CKR(CKR_PIN_LEN_RANGE, initPin("12"));
    EXPECT_CKR(CKR_ARGUMENTS_BAD, m_f->C_InitPIN(m_session, nullptr, 6));
    ASSERT_CKR(CKR_OK, initPin("fresh-pin"));
    ASSERT_CKR(CKR_OK, m_f->C_Logout(m_session));

    // The old PIN now counts as wrong, not as locked, which shows that the tries were restored
    // along with the new PIN. The correct login that follows makes good the try spent here, so no
    // low-count flag is left.
    EXPECT_CKR(CKR_PIN_INCORRECT, login(CKU_USER, TempStore::kPin));
    EXPECT_CKR(CKR_OK, login(CKU_USER, "fresh-pin"));
    EXPECT_EQ(tokenFlags() & (CKF_USER_PIN_LOCKED | CKF_USER_PIN_COUNT_LOW), 0u);
}

TEST_F(P11OfficerTest, SetPinChangesThePinOfWhoeverIsLoggedIn) {
    ASSERT_CKR(CKR_OK, login(CKU_SO, kSoPin));
    // With the officer logged in, the old PIN is checked against the officer's PIN, so the user's
    // valid PIN is wrong here.
    EXPECT_CKR(CKR_PIN_INCORRECT, setPin(TempStore::kPin, "new-officer"));
    ASSERT_CKR(CKR_OK, setPin(kSoPin, "new-officer"));
    ASSERT_CKR(CKR_OK, m_f->C_Logout(m_session));
    EXPECT_CKR(CKR_PIN_INCORRECT, login(CKU_SO, kSoPin));
    ASSERT_CKR(CKR_OK, login(CKU_SO, "new-officer"));
    ASSERT_CKR(CKR_OK, m_f->C_Logout(m_session));
    // The user PIN was left alone.
    EXPECT_CKR(CKR_OK, login(CKU_USER, TempStore::kPin));
}

TEST_F(P11OfficerTest, TheOfficerLoginEndsWithTheLastSession) {
    ASSERT_CKR(CKR_OK, login(CKU_SO, kSoPin));
    // Closing the last session of a token logs out whoever was logged in, without a C_Logout.
    ASSERT_CKR(CKR_OK, m_f->C_CloseSession(m_session));
    // The new handle goes into m_session because the login helper uses that field.
    ASSERT_CKR(CKR_OK, m_f->C_OpenSession(m_slot, kToolSessionFlags, nullptr, nullptr, &m_session));
    // This would answer CKR_SESSION_READ_WRITE_SO_EXISTS if the officer were still logged in.
    openReadOnly();
    EXPECT_CKR(CKR_OK, login(CKU_USER, TempStore::kPin));
}

}  // namespace
}  // namespace ukeysim::testing
