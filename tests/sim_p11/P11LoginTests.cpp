// PIN login, tries, PIN change, and the login shared with the token service.
#include "contract/TokenService.h"
#include "tests/sim_p11/P11Fixtures.h"

namespace ukeysim::testing {
namespace {

// Returns the result code unchecked, because most callers expect a refusal. Taking the PIN by
// value gives the writable characters that C_Login asks for.
CK_RV login(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE session, std::string pin) {
    return f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()), pin.size());
}

TEST_F(P11SessionTest, WrongPinsCountDownToLockedAndARightOneResets) {
    EXPECT_CKR(CKR_PIN_INCORRECT, login(m_f, m_session, "000000"));
    // A fresh key has six tries, so one wrong PIN leaves five.
    EXPECT_EQ(m_temp.store().readKey("k1").remainingTries, 5);
    EXPECT_CKR(CKR_OK, login(m_f, m_session, TempStore::kPin));
    // A correct PIN restores all six, and the countdown below relies on starting from there.
    EXPECT_EQ(m_temp.store().readKey("k1").remainingTries, 6);
    EXPECT_CKR(CKR_USER_ALREADY_LOGGED_IN, login(m_f, m_session, TempStore::kPin));
    EXPECT_CKR(CKR_OK, m_f->C_Logout(m_session));
    EXPECT_CKR(CKR_USER_NOT_LOGGED_IN, m_f->C_Logout(m_session));

    // Here left is the number of tries remaining after the attempt. Five wrong PINs take the count
    // from 6 to 1 and still report an incorrect PIN.
    for (int left = 5; left >= 1; --left) {
        EXPECT_CKR(CKR_PIN_INCORRECT, login(m_f, m_session, "000000")) << left;
    }
    // The sixth wrong PIN uses up the last try and reports the lock at once. From then on even the
    // right PIN is refused.
    EXPECT_CKR(CKR_PIN_LOCKED, login(m_f, m_session, "000000"));
    EXPECT_CKR(CKR_PIN_LOCKED, login(m_f, m_session, TempStore::kPin));
    EXPECT_EQ(m_temp.store().readKey("k1").remainingTries, 0);
}

TEST_F(P11SessionTest, LoginChecksItsArgumentsFirst) {
    EXPECT_CKR(CKR_ARGUMENTS_BAD, m_f->C_Login(m_session, CKU_USER, nullptr, 6));
    // Seven past the only open session is a handle that was not given out.
    EXPECT_CKR(CKR_SESSION_HANDLE_INVALID, login(m_f, m_session + 7, TempStore::kPin));
    EXPECT_CKR(CKR_USER_TYPE_INVALID,
               m_f->C_Login(m_session, CKU_SO,
                            reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>("123456")), 6));
}

TEST_F(P11SessionTest, LoginCoversEverySessionOfTheKeyUntilItIsPulled) {
    CK_SESSION_HANDLE other = 0;
    // Without CKF_RW_SESSION this is a read-only session, so its state after the login is the
    // read-only user state, although the login went through the other session.
    ASSERT_CKR(CKR_OK, m_f->C_OpenSession(m_slot, CKF_SERIAL_SESSION, nullptr, nullptr, &other));
    ASSERT_CKR(CKR_OK, login(m_f, m_session, TempStore::kPin));
    CK_SESSION_INFO info{};
    ASSERT_CKR(CKR_OK, m_f->C_GetSessionInfo(other, &info));
    EXPECT_EQ(info.state, CKS_RO_USER_FUNCTIONS);

    // Pulling the key ends the login. Plugging it in again does not bring it back, so a new
    // session starts as public.
    m_temp.store().pull("k1");
    m_temp.store().plug("k1");
    CK_SESSION_HANDLE fresh = 0;
    ASSERT_CKR(CKR_OK, m_f->C_OpenSession(m_slot, kToolSessionFlags, nullptr, nullptr, &fresh));
    ASSERT_CKR(CKR_OK, m_f->C_GetSessionInfo(fresh, &info));
    EXPECT_EQ(info.state, CKS_RW_PUBLIC_SESSION);
}

TEST_F(P11SessionTest, TokenServiceLoginLogsTheModuleSessionsIn) {
    const std::string pin = TempStore::kPin;
    // This login names the slot and no session, yet the session opened earlier through the module
    // must change state.
    ASSERT_EQ(P11_TOKEN_Login(static_cast<uint32_t>(m_slot),
                              reinterpret_cast<const uint8_t*>(pin.data()), 6),
              0u);
    CK_SESSION_INFO info{};
    ASSERT_CKR(CKR_OK, m_f->C_GetSessionInfo(m_session, &info));
    EXPECT_EQ(info.state, CKS_RW_USER_FUNCTIONS);
    const std::string label = "hidden";
    // The object is a private one, so finding it shows that the login also opens up the search.
    EXPECT_EQ(find({attrBytes(CKA_LABEL, label)}).size(), 1u);
}

TEST_F(P11SessionTest, SetPinChecksTheOldPinAndTheNewLength) {
    std::string oldPin = TempStore::kPin;
    std::string wrong = "999999";
    std::string newPin = "24681357";
    std::string tooShort = "12";
    auto setPin = [&](std::string& from, std::string& to) {
        return m_f->C_SetPIN(m_session, reinterpret_cast<CK_UTF8CHAR_PTR>(from.data()), from.size(),
                             reinterpret_cast<CK_UTF8CHAR_PTR>(to.data()), to.size());
    };
    // Each refused change has one thing wrong, first the old PIN and then the new length. Neither
    // may alter the PIN, as the third call still succeeds with the original one.
    EXPECT_CKR(CKR_PIN_INCORRECT, setPin(wrong, newPin));
    EXPECT_CKR(CKR_PIN_LEN_RANGE, setPin(oldPin, tooShort));
    EXPECT_CKR(CKR_OK, setPin(oldPin, newPin));
    // The old PIN must stop working as soon as the change succeeds, and only the new one logs in.
    EXPECT_CKR(CKR_PIN_INCORRECT, login(m_f, m_session, oldPin));
    EXPECT_CKR(CKR_OK, login(m_f, m_session, newPin));
}

}  // namespace
}  // namespace ukeysim::testing
