// The module at the edges other PKCS#11 clients rely on: template checks, session objects,
// the end of a login with the last session, key attributes, copying and the minor entry points.
#include <algorithm>
#include <deque>
#include <functional>

#include "contract/TokenService.h"
#include "tests/sim_p11/P11Fixtures.h"

namespace ukeysim::testing {
namespace {

constexpr CK_ATTRIBUTE_TYPE kUnknownType = 0x00000FF0;

// C_Login takes a non-const pointer, so the PIN is copied into a local string first. The result
// goes back to the caller, which decides what to expect.
CK_RV login(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE session) {
    std::string pin = TempStore::kPin;
    return f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()), pin.size());
}

// Adds helpers for objects and key pairs to the session fixture. A CK_ATTRIBUTE holds only a
// pointer to its value, so values that the helpers put into templates are kept in members or
// statics, not in temporaries.
class P11ConformanceTest : public P11SessionTest {
protected:
    CK_OBJECT_HANDLE createData(const std::string& label, CK_BBOOL onToken,
                                std::vector<CK_ATTRIBUTE> extra = {}) {
        static CK_OBJECT_CLASS data = CKO_DATA;
        m_labels.push_back(label);
        m_flags.push_back(onToken);
        std::vector<CK_ATTRIBUTE> templ = {attr(CKA_CLASS, data), attr(CKA_TOKEN, m_flags.back()),
                                           attrBytes(CKA_LABEL, m_labels.back())};
        templ.insert(templ.end(), extra.begin(), extra.end());
        CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
        EXPECT_CKR(CKR_OK, m_f->C_CreateObject(m_session, templ.data(), templ.size(), &object));
        return object;
    }
    // Key pair generated in the session; the private key has CKA_PRIVATE as given.
    CK_RV generate(std::vector<CK_ATTRIBUTE> publicTempl, std::vector<CK_ATTRIBUTE> privateTempl,
                   CK_OBJECT_HANDLE& publicKey, CK_OBJECT_HANDLE& privateKey) {
        CK_MECHANISM mechanism{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
        // Added to the public template, where PKCS#11 wants the key size, so callers pass only
        // what their case is about. The member outlives the call that reads it.
        publicTempl.push_back(attr(CKA_MODULUS_BITS, m_bits));
        return m_f->C_GenerateKeyPair(m_session, &mechanism, publicTempl.data(), publicTempl.size(),
                                      privateTempl.data(), privateTempl.size(), &publicKey,
                                      &privateKey);
    }
    // Reads key "k1" from the store and not through the module, so it tells what was really saved
    // and not what a session sees.
    bool storeHasLabel(const std::string& label) {
        return !m_temp.store()
                    .readKey("k1")
                    .findObjects({{CKA_LABEL, KeyObject::textValue(label)}})
                    .empty();
    }
    // The state shows whether a login holds for this session: CKS_RW_USER_FUNCTIONS with it,
    // CKS_RW_PUBLIC_SESSION without.
    CK_STATE state(CK_SESSION_HANDLE session) {
        CK_SESSION_INFO info{};
        EXPECT_CKR(CKR_OK, m_f->C_GetSessionInfo(session, &info));
        return info.state;
    }

    // Deques, because push_back leaves references to earlier elements valid; a growing vector
    // would move the strings and flags away from templates that point to them.
    std::deque<std::string> m_labels;
    std::deque<CK_BBOOL> m_flags;
    // A 1024-bit modulus gives signatures of 1024 / 8 = 128 bytes, the size of the buffer in the
    // signing test below.
    CK_ULONG m_bits = 1024;
    CK_BBOOL m_yes = CK_TRUE;
    CK_BBOOL m_no = CK_FALSE;
};

// Gives calls with different parameters one signature, so that one loop can put the same bad
// template to each. A call that needs no object ignores the handle.
struct TemplateCall {
    const char* name;
    std::function<CK_RV(CK_FUNCTION_LIST_PTR, CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE*)>
        call;
};

// Every call that reads a client template, with that template as its only one.
std::vector<TemplateCall> templateCalls() {
    return {
        {"FindObjectsInit",
         [](auto f, auto s, auto, auto* t) { return f->C_FindObjectsInit(s, t, 1); }},
        {"CreateObject",
         [](auto f, auto s, auto, auto* t) {
             CK_OBJECT_HANDLE out = 0;
             return f->C_CreateObject(s, t, 1, &out);
         }},
        {"SetAttributeValue",
         [](auto f, auto s, auto o, auto* t) { return f->C_SetAttributeValue(s, o, t, 1); }},
        {"CopyObject",
         [](auto f, auto s, auto o, auto* t) {
             CK_OBJECT_HANDLE out = 0;
             return f->C_CopyObject(s, o, t, 1, &out);
         }},
        {"GenerateKeyPair",
         [](auto f, auto s, auto, auto* t) {
             CK_MECHANISM mechanism{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
             CK_OBJECT_HANDLE publicKey = 0;
             CK_OBJECT_HANDLE privateKey = 0;
             return f->C_GenerateKeyPair(s, &mechanism, t, 1, nullptr, 0, &publicKey, &privateKey);
         }},
    };
}

TEST_F(P11ConformanceTest, TemplatesWithALengthButNoValueOrAnUnknownTypeAreRefused) {
    const CK_OBJECT_HANDLE object = createData("target", CK_FALSE);
    for (const TemplateCall& entry : templateCalls()) {
        // A length of 5 with no value contradicts itself. The expected code also shows that this
        // is noticed before a missing class: the template given to CreateObject has no CKA_CLASS
        // either.
        CK_ATTRIBUTE noValue{CKA_LABEL, nullptr, 5};
        EXPECT_CKR(CKR_ATTRIBUTE_VALUE_INVALID, entry.call(m_f, m_session, object, &noValue))
            << entry.name;
        if (std::string_view(entry.name) != "FindObjectsInit") {
            CK_ULONG value = 0;
            CK_ATTRIBUTE unknown = attr(kUnknownType, value);
            EXPECT_CKR(CKR_ATTRIBUTE_TYPE_INVALID, entry.call(m_f, m_session, object, &unknown))
                << entry.name;
        }
    }
    // A search for an attribute no object has finds nothing.
    CK_ULONG value = 0;
    EXPECT_TRUE(find({attr(kUnknownType, value)}).empty());
}

TEST_F(P11ConformanceTest, SessionObjectsReadTokenFalseStayOffTheKeyAndEndWithTheirSession) {
    CK_SESSION_HANDLE other = 0;
    ASSERT_CKR(CKR_OK, m_f->C_OpenSession(m_slot, kToolSessionFlags, nullptr, nullptr, &other));
    const CK_OBJECT_HANDLE sessionObject = createData("in session", CK_FALSE);
    const CK_OBJECT_HANDLE tokenObject = createData("on key", CK_TRUE);
    EXPECT_EQ(attribute(sessionObject, CKA_TOKEN), KeyObject::boolValue(false));
    EXPECT_EQ(attribute(tokenObject, CKA_TOKEN), KeyObject::boolValue(true));
    // The session object must be the only one off the token, so the whole list is compared. The
    // token may hold objects of its own, so there the handles are counted.
    EXPECT_EQ(find({attr(CKA_TOKEN, m_no)}), std::vector<CK_OBJECT_HANDLE>{sessionObject});
    const auto onToken = find({attr(CKA_TOKEN, m_yes)});
    EXPECT_EQ(std::count(onToken.begin(), onToken.end(), sessionObject), 0);
    EXPECT_EQ(std::count(onToken.begin(), onToken.end(), tokenObject), 1);
    EXPECT_FALSE(storeHasLabel("in session"));
    EXPECT_TRUE(storeHasLabel("on key"));

    // Closing the session that created it destroys the session object. m_session then takes the
    // handle that is still open, since the old one is no longer valid.
    ASSERT_CKR(CKR_OK, m_f->C_CloseSession(m_session));
    m_session = other;
    EXPECT_TRUE(find({attr(CKA_TOKEN, m_no)}).empty());
}

TEST_F(P11ConformanceTest, TheLastSessionOrCloseAllSessionsEndsTheLogin) {
    CK_SESSION_HANDLE other = 0;
    ASSERT_CKR(CKR_OK, m_f->C_OpenSession(m_slot, kToolSessionFlags, nullptr, nullptr, &other));
    // A login counts for the token, not for one session: other never logs in, yet it stays in the
    // user state after the session that did is closed. Closing the last one ends the login.
    ASSERT_CKR(CKR_OK, login(m_f, m_session));
    ASSERT_CKR(CKR_OK, m_f->C_CloseSession(m_session));
    EXPECT_EQ(state(other), CKS_RW_USER_FUNCTIONS);
    ASSERT_CKR(CKR_OK, m_f->C_CloseSession(other));
    ASSERT_CKR(CKR_OK, m_f->C_OpenSession(m_slot, kToolSessionFlags, nullptr, nullptr, &m_session));
    EXPECT_EQ(state(m_session), CKS_RW_PUBLIC_SESSION);

    ASSERT_CKR(CKR_OK, login(m_f, m_session));
    ASSERT_CKR(CKR_OK, m_f->C_CloseAllSessions(m_slot));
    ASSERT_CKR(CKR_OK, m_f->C_OpenSession(m_slot, kToolSessionFlags, nullptr, nullptr, &m_session));
    EXPECT_EQ(state(m_session), CKS_RW_PUBLIC_SESSION);
}

TEST_F(P11ConformanceTest, ATokenServiceLoginOutlivesTheModuleSessions) {
    const std::string pin = TempStore::kPin;
    // Logs in through the token service and not with C_Login. Unlike a module login, this one must
    // survive C_CloseAllSessions, so the new session is in the user state at once.
    ASSERT_EQ(P11_TOKEN_Login(static_cast<uint32_t>(m_slot),
                              reinterpret_cast<const uint8_t*>(pin.data()), pin.size()),
              0u);
    ASSERT_CKR(CKR_OK, m_f->C_CloseAllSessions(m_slot));
    ASSERT_CKR(CKR_OK, m_f->C_OpenSession(m_slot, kToolSessionFlags, nullptr, nullptr, &m_session));
    EXPECT_EQ(state(m_session), CKS_RW_USER_FUNCTIONS);
}

TEST_F(P11ConformanceTest, KeysCarryTheStandardOriginAttributes) {
    ASSERT_CKR(CKR_OK, login(m_f, m_session));
    CK_OBJECT_HANDLE publicKey = 0;
    CK_OBJECT_HANDLE generated = 0;
    ASSERT_CKR(CKR_OK, generate({}, {}, publicKey, generated));
    struct Expected {
        CK_OBJECT_HANDLE key;
        bool local;
        bool alwaysSensitive;
        CK_MECHANISM_TYPE mechanism;
    };
    // The key already in container 1 reads as not local and without a known mechanism, yet as
    // always sensitive; the key generated here is local and names its mechanism.
    const Expected cases[] = {
        {containerObject(CKO_PRIVATE_KEY, 1), false, true, CK_UNAVAILABLE_INFORMATION},
        {generated, true, true, CKM_RSA_PKCS_KEY_PAIR_GEN},
    };
    for (const Expected& c : cases) {
        EXPECT_EQ(attribute(c.key, CKA_LOCAL), KeyObject::boolValue(c.local));
        EXPECT_EQ(attribute(c.key, CKA_ALWAYS_SENSITIVE), KeyObject::boolValue(c.alwaysSensitive));
        EXPECT_EQ(attribute(c.key, CKA_NEVER_EXTRACTABLE), KeyObject::boolValue(c.alwaysSensitive));
        EXPECT_EQ(attribute(c.key, CKA_KEY_GEN_MECHANISM), KeyObject::ulongValue(c.mechanism));
    }
    EXPECT_EQ(attribute(publicKey, CKA_KEY_GEN_MECHANISM),
              KeyObject::ulongValue(CKM_RSA_PKCS_KEY_PAIR_GEN));
}

TEST_F(P11ConformanceTest, KeyGenerationRefusesAnOversizedOrEvenPublicExponent) {
    ASSERT_CKR(CKR_OK, login(m_f, m_session));
    // The bytes are big-endian. The first value is odd but 300 bytes long, the second is 0x010000
    // = 65536 and even, the third is 1, which is odd but would leave data unchanged under RSA.
    const std::vector<Bytes> exponents = {Bytes(300, 0xFF), Bytes{0x01, 0x00, 0x00}, Bytes{0x01}};
    // Copied in each round because the template needs a non-const pointer.
    for (Bytes exponent : exponents) {
        CK_OBJECT_HANDLE publicKey = 0;
        CK_OBJECT_HANDLE privateKey = 0;
        EXPECT_CKR(CKR_ATTRIBUTE_VALUE_INVALID,
                   generate({{CKA_PUBLIC_EXPONENT, exponent.data(), exponent.size()}}, {},
                            publicKey, privateKey))
            << exponent.size() << " bytes";
    }
}

TEST_F(P11ConformanceTest, AKeyNeedsALoginExactlyWhenItIsPrivate) {
    CK_OBJECT_HANDLE publicKey = 0;
    CK_OBJECT_HANDLE privateKey = 0;
    // This test never logs in. CKA_PRIVATE set to false lets the key be generated and used in a
    // public session.
    ASSERT_CKR(CKR_OK, generate({}, {attr(CKA_PRIVATE, m_no)}, publicKey, privateKey));
    CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
    EXPECT_CKR(CKR_OK, m_f->C_SignInit(m_session, &mechanism, privateKey));
    CK_BYTE data[] = {'h', 'i'};
    CK_BYTE signature[128];
    CK_ULONG length = sizeof signature;
    // C_Sign also ends the operation begun by C_SignInit, so the next C_SignInit is answered for
    // its key and not refused as already active.
    EXPECT_CKR(CKR_OK, m_f->C_Sign(m_session, data, sizeof data, signature, &length));
    EXPECT_CKR(CKR_USER_NOT_LOGGED_IN,
               m_f->C_SignInit(m_session, &mechanism, containerObject(CKO_PRIVATE_KEY, 1)));
}

TEST_F(P11ConformanceTest, CopiesFollowTheirTemplateAndCopyable) {
    const CK_OBJECT_HANDLE original = createData("original", CK_TRUE);
    std::string label = "copy";
    CK_ATTRIBUTE changes[] = {attrBytes(CKA_LABEL, label), attr(CKA_TOKEN, m_no)};
    CK_OBJECT_HANDLE copy = 0;
    // The template overrides the label and the token flag; what it does not name, such as the
    // class, comes from the original.
    ASSERT_CKR(CKR_OK, m_f->C_CopyObject(m_session, original, changes, 2, &copy));
    EXPECT_EQ(attribute(copy, CKA_TOKEN), KeyObject::boolValue(false));
    EXPECT_EQ(attribute(copy, CKA_CLASS), KeyObject::ulongValue(CKO_DATA));
    EXPECT_EQ(attribute(original, CKA_LABEL), KeyObject::textValue("original"));
    EXPECT_FALSE(storeHasLabel("copy"));
    CK_ULONG originalSize = 0;
    CK_ULONG copySize = 0;
    ASSERT_CKR(CKR_OK, m_f->C_GetObjectSize(m_session, original, &originalSize));
    ASSERT_CKR(CKR_OK, m_f->C_GetObjectSize(m_session, copy, &copySize));
    // The label shrinks from 8 characters to 4 and the other attributes keep their size, so the
    // copy is 8 - 4 = 4 bytes smaller.
    EXPECT_EQ(copySize, originalSize - 4);

    CK_OBJECT_CLASS cls = CKO_PUBLIC_KEY;
    CK_ATTRIBUTE readOnly = attr(CKA_CLASS, cls);
    EXPECT_CKR(CKR_ATTRIBUTE_READ_ONLY,
               m_f->C_CopyObject(m_session, original, &readOnly, 1, &copy));
    // A null template of 0 entries asks for no change, so the refusal can only come from
    // CKA_COPYABLE.
    const CK_OBJECT_HANDLE fixed = createData("fixed", CK_FALSE, {attr(CKA_COPYABLE, m_no)});
    EXPECT_CKR(CKR_ACTION_PROHIBITED, m_f->C_CopyObject(m_session, fixed, nullptr, 0, &copy));
}

TEST_F(P11ConformanceTest, APrivateKeyIsCopiedOnlyAfterLoginAndStaysPrivate) {
    const CK_OBJECT_HANDLE key = containerObject(CKO_PRIVATE_KEY, 1);
    CK_OBJECT_HANDLE copy = 0;
    EXPECT_CKR(CKR_USER_NOT_LOGGED_IN, m_f->C_CopyObject(m_session, key, nullptr, 0, &copy));
    ASSERT_CKR(CKR_OK, login(m_f, m_session));
    // Even after the login a copy cannot drop the protection, while placing it in the session is
    // allowed.
    CK_ATTRIBUTE unprotect = attr(CKA_PRIVATE, m_no);
    EXPECT_CKR(CKR_ATTRIBUTE_READ_ONLY, m_f->C_CopyObject(m_session, key, &unprotect, 1, &copy));
    CK_ATTRIBUTE inSession = attr(CKA_TOKEN, m_no);
    ASSERT_CKR(CKR_OK, m_f->C_CopyObject(m_session, key, &inSession, 1, &copy));
    CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
    EXPECT_CKR(CKR_OK, m_f->C_SignInit(m_session, &mechanism, copy));
}

struct MinorCall {
    const char* name;
    std::function<CK_RV(CK_FUNCTION_LIST_PTR, CK_SESSION_HANDLE)> call;
    CK_RV expected;
};

TEST_F(P11ConformanceTest, MinorEntryPointsCheckTheSessionThenAnswerTheirCode) {
    // Static, so that the lambdas below can use it without a capture.
    static CK_BYTE seed[4] = {1, 2, 3, 4};
    const MinorCall calls[] = {
        {"GetFunctionStatus", [](auto f, auto s) { return f->C_GetFunctionStatus(s); },
         CKR_FUNCTION_NOT_PARALLEL},
        {"CancelFunction", [](auto f, auto s) { return f->C_CancelFunction(s); },
         CKR_FUNCTION_NOT_PARALLEL},
        {"SeedRandom", [](auto f, auto s) { return f->C_SeedRandom(s, seed, sizeof seed); },
         CKR_RANDOM_SEED_NOT_SUPPORTED},
    };
    for (const MinorCall& c : calls) {
        EXPECT_CKR(c.expected, c.call(m_f, m_session)) << c.name;
        // With a bad handle the session error replaces the fixed answer, so the session has to be
        // checked first.
        EXPECT_CKR(CKR_SESSION_HANDLE_INVALID, c.call(m_f, m_session + 99)) << c.name;
    }
    // A null seed with a length of 4 is refused as an argument before the answer that seeding is
    // not supported.
    EXPECT_CKR(CKR_ARGUMENTS_BAD, m_f->C_SeedRandom(m_session, nullptr, 4));
}

}  // namespace
}  // namespace ukeysim::testing
