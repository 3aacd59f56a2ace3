// Searching, reading and changing objects; what a session sees before and after login.
#include "tests/sim_p11/P11Fixtures.h"

namespace ukeysim::testing {
namespace {

constexpr CK_ATTRIBUTE_TYPE kKeySpec = 0x80000003;
// CKA_VENDOR_DEFINED is 0x80000000, so this type lies in the range PKCS#11 leaves to vendors. Its
// value is the container's name as plain text without a terminator: the tests match it with "c1"
// and "s1".
constexpr CK_ATTRIBUTE_TYPE kContainerName = 0x80000004;

// The markers are plain data objects told apart by their value, and each names its container in a
// vendor attribute.
TEST_F(P11SessionTest, NameMarkersAreFoundByTheirValue) {
    CK_OBJECT_CLASS data = CKO_DATA;
    // The length 12 takes in the terminating zero: "mivra-names" has 11 characters, and the stored
    // value ends with the NUL. With 11 the search would compare a shorter value.
    const std::string marker("mivra-names", 12);
    const auto found = find({attr(CKA_CLASS, data), attrBytes(CKA_VALUE, marker)});
    ASSERT_EQ(found.size(), 2u);
    // This relies on the order of the results: the marker of "c1" has to come first of the two.
    const Bytes name = attribute(found[0], kContainerName);
    EXPECT_EQ(std::string(name.begin(), name.end()), "c1");
}

// A search is state kept in the session: C_FindObjectsInit starts it, C_FindObjects reads on from
// where the last call stopped, and C_FindObjectsFinal ends it. A call out of that order gets an
// error of its own.
TEST_F(P11SessionTest, FindHandsOutResultsInChunksAndChecksItsState) {
    CK_OBJECT_CLASS publicKey = CKO_PUBLIC_KEY;
    CK_ATTRIBUTE templ = attr(CKA_CLASS, publicKey);
    CK_OBJECT_HANDLE handles[2];
    CK_ULONG got = 0;
    EXPECT_CKR(CKR_OPERATION_NOT_INITIALIZED, m_f->C_FindObjects(m_session, handles, 1, &got));
    ASSERT_CKR(CKR_OK, m_f->C_FindObjectsInit(m_session, &templ, 1));
    // A second start must be refused without disturbing the running search, as the loop below
    // still counts the full result.
    EXPECT_CKR(CKR_OPERATION_ACTIVE, m_f->C_FindObjectsInit(m_session, &templ, 1));
    CK_ULONG total = 0;
    // A count of zero with CKR_OK marks the end, not an error. With room for two handles a call,
    // three public keys arrive as 2, then 1, then 0.
    do {
        ASSERT_CKR(CKR_OK, m_f->C_FindObjects(m_session, handles, 2, &got));
        total += got;
    } while (got > 0);
    EXPECT_EQ(total, 3u);
    EXPECT_CKR(CKR_OK, m_f->C_FindObjectsFinal(m_session));
    // The first C_FindObjectsFinal already ended the search, so there is nothing left to end.
    EXPECT_CKR(CKR_OPERATION_NOT_INITIALIZED, m_f->C_FindObjectsFinal(m_session));
}

// A private key is readable before login as far as its public and vendor attributes go. Its secret
// parts are refused, and one internal attribute is answered as if it did not exist.
TEST_F(P11SessionTest, PrivateKeysShowTheirPublicPartsBeforeLogin) {
    const CK_OBJECT_HANDLE key = containerObject(CKO_PRIVATE_KEY, 1);
    CK_KEY_TYPE keyType = 0;
    CK_BYTE vendorByte = 0;
    CK_BYTE vendorNumber[8] = {};
    // The first three entries point at the variables above and are filled by the call. The last
    // has no buffer and so asks just for the length, which must come back as 128 bytes, a 1024-bit
    // modulus.
    CK_ATTRIBUTE templ[] = {attr(CKA_KEY_TYPE, keyType),
                            attr(0x80000002, vendorByte),
                            attr(0x80000006, vendorNumber),
                            {CKA_MODULUS, nullptr, 0}};
    ASSERT_CKR(CKR_OK, m_f->C_GetAttributeValue(m_session, key, templ, 4));
    EXPECT_EQ(keyType, CKK_RSA);
    EXPECT_EQ(vendorByte, 7);
    EXPECT_EQ(templ[3].ulValueLen, 128u);

    // Even the length of a secret is withheld: the entry has no buffer, yet the answer is
    // CKR_ATTRIBUTE_SENSITIVE and the length becomes CK_UNAVAILABLE_INFORMATION.
    for (const CK_ATTRIBUTE_TYPE secret : {CKA_PRIVATE_EXPONENT, CKA_PRIME_1, CKA_VALUE}) {
        CK_ATTRIBUTE entry{secret, nullptr, 0};
        EXPECT_CKR(CKR_ATTRIBUTE_SENSITIVE, m_f->C_GetAttributeValue(m_session, key, &entry, 1));
        EXPECT_EQ(entry.ulValueLen, CK_UNAVAILABLE_INFORMATION);
    }
    // The answer is "no such type" rather than "sensitive", so a caller does not learn that the
    // key holds this attribute.
    CK_ATTRIBUTE internal{0x8D5A0001, nullptr, 0};
    EXPECT_CKR(CKR_ATTRIBUTE_TYPE_INVALID, m_f->C_GetAttributeValue(m_session, key, &internal, 1));
    // The secret is not a search criterion either.
    std::string anything = "x";
    EXPECT_TRUE(find({attrBytes(CKA_PRIVATE_EXPONENT, anything)}).empty());
}

// Standard clients find a private key only once logged in, and so know to log in; the key
// model's searches by container attributes find them before.
TEST_F(P11SessionTest, PrivateKeysAreFoundBeforeLoginOnlyByTheirContainer) {
    CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY;
    CK_BYTE keySpec = 1;
    const std::string container = "c1";
    // The templates hold pointers into privateKey, keySpec and container, so those variables have
    // to outlive the table. Three rows use standard attributes and must find nothing before login.
    // The last two name a vendor attribute and find two keys each.
    const struct {
        const char* name;
        std::vector<CK_ATTRIBUTE> templ;
        size_t beforeLogin;
    } searches[] = {
        {"everything", {}, 0},
        {"by class", {attr(CKA_CLASS, privateKey)}, 0},
        {"by class and id", {attr(CKA_CLASS, privateKey), attrBytes(CKA_ID, container)}, 0},
        {"by key spec", {attr(CKA_CLASS, privateKey), attr(0x80000003, keySpec)}, 2},
        {"by container", {attr(CKA_CLASS, privateKey), attrBytes(kContainerName, container)}, 2},
    };
    // The empty template also matches certificates, public keys and data, so the results are
    // narrowed to private keys here. The comparison adds 1 or 0 to the count.
    const auto privateKeysFound = [this](const std::vector<CK_ATTRIBUTE>& templ) {
        size_t count = 0;
        for (const CK_OBJECT_HANDLE object : find(templ)) {
            count += attribute(object, CKA_CLASS) == KeyObject::ulongValue(CKO_PRIVATE_KEY);
        }
        return count;
    };
    for (const auto& search : searches) {
        EXPECT_EQ(privateKeysFound(search.templ), search.beforeLogin) << search.name;
    }
    // C_Login takes a pointer to non-const characters, hence the local copy of the PIN.
    std::string pin = TempStore::kPin;
    ASSERT_CKR(CKR_OK, m_f->C_Login(m_session, CKU_USER,
                                    reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()), pin.size()));
    // Three keys in total: two in container "c1" and the one in "s1" that the SM2 test reads.
    EXPECT_EQ(privateKeysFound({}), 3u);
    // This is the class and id row, which gave 0 before login. Both keys of "c1" share the id
    // "c1", so it now gives 2.
    EXPECT_EQ(privateKeysFound(searches[2].templ), 2u);
}

// Naming the container lets the search find the key without a login. The point is public and so
// can be read from the private key object.
TEST_F(P11SessionTest, Sm2PrivateKeyHoldsTheUncompressedPoint) {
    CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY;
    const std::string name = "s1";
    const auto found = find({attr(CKA_CLASS, privateKey), attrBytes(kContainerName, name)});
    ASSERT_EQ(found.size(), 1u);
    const Bytes point = attribute(found[0], CKA_EC_POINT);
    // An uncompressed point on a 256-bit curve is the byte 0x04 followed by X and Y of 32 bytes
    // each: 1 + 32 + 32 = 65.
    ASSERT_EQ(point.size(), 65u);
    EXPECT_EQ(point[0], 0x04);
    const Bytes keyType = attribute(found[0], CKA_KEY_TYPE);
    // The SM2 key reports the general elliptic curve type. Both sides are compared as the raw
    // bytes of a CK_ULONG.
    EXPECT_EQ(keyType, KeyObject::ulongValue(CKK_EC));
}

// Before login a private object is left out of the results without an error, so a caller cannot
// tell that it exists.
TEST_F(P11SessionTest, PrivateDataObjectsAppearOnlyAfterLogin) {
    const std::string label = "hidden";
    EXPECT_TRUE(find({attrBytes(CKA_LABEL, label)}).empty());
    std::string pin = TempStore::kPin;
    ASSERT_CKR(CKR_OK, m_f->C_Login(m_session, CKU_USER,
                                    reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()), pin.size()));
    const auto found = find({attrBytes(CKA_LABEL, label)});
    ASSERT_EQ(found.size(), 1u);
    ASSERT_CKR(CKR_OK, m_f->C_Logout(m_session));
    CK_ATTRIBUTE entry{CKA_VALUE, nullptr, 0};
    // Logging out takes the private object away again. A handle kept from the login must then fail
    // as unknown, even for a mere length query.
    EXPECT_CKR(CKR_OBJECT_HANDLE_INVALID, m_f->C_GetAttributeValue(m_session, found[0], &entry, 1));
}

// C_GetAttributeValue reports per entry through ulValueLen and overall through its return value,
// so callers have to look at both.
TEST_F(P11SessionTest, AttributeLengthsFollowTheStandardRules) {
    const CK_OBJECT_HANDLE cert = containerObject(CKO_CERTIFICATE, 1);
    CK_ATTRIBUTE entry{CKA_VALUE, nullptr, 0};
    // A null buffer asks for the length, which then sizes the buffer for the calls below.
    ASSERT_CKR(CKR_OK, m_f->C_GetAttributeValue(m_session, cert, &entry, 1));
    const CK_ULONG length = entry.ulValueLen;
    Bytes buffer(length);
    // One byte too few is enough to fail. The entry then holds CK_UNAVAILABLE_INFORMATION and not
    // the length needed, so a caller must ask again with a null buffer.
    entry = {CKA_VALUE, buffer.data(), length - 1};
    EXPECT_CKR(CKR_BUFFER_TOO_SMALL, m_f->C_GetAttributeValue(m_session, cert, &entry, 1));
    EXPECT_EQ(entry.ulValueLen, CK_UNAVAILABLE_INFORMATION);

    // An attribute the object lacks does not stop the others from being read.
    CK_CERTIFICATE_TYPE certType = 0;
    CK_ATTRIBUTE templ[] = {{CKA_MODULUS, buffer.data(), length},
                            attr(CKA_CERTIFICATE_TYPE, certType)};
    EXPECT_CKR(CKR_ATTRIBUTE_TYPE_INVALID, m_f->C_GetAttributeValue(m_session, cert, templ, 2));
    EXPECT_EQ(templ[0].ulValueLen, CK_UNAVAILABLE_INFORMATION);
    EXPECT_EQ(certType, CKC_X_509);

    EXPECT_CKR(CKR_OBJECT_HANDLE_INVALID, m_f->C_GetAttributeValue(m_session, 9999, &entry, 1));
    EXPECT_CKR(CKR_ARGUMENTS_BAD, m_f->C_GetAttributeValue(m_session, cert, nullptr, 1));
    CK_ULONG size = 0;
    EXPECT_CKR(CKR_OK, m_f->C_GetObjectSize(m_session, cert, &size));
    // The object holds other attributes beside its value, so its size has to exceed the value's
    // length alone.
    EXPECT_GT(size, length);
}

// Follows one public token object through its life in a session without login, then shows that the
// same template marked private needs one.
TEST_F(P11SessionTest, ObjectsAreCreatedChangedAndDestroyed) {
    CK_OBJECT_CLASS data = CKO_DATA;
    CK_BBOOL yes = CK_TRUE;
    std::string label = "note";
    std::vector<CK_ATTRIBUTE> templ = {attr(CKA_CLASS, data), attr(CKA_TOKEN, yes),
                                       attrBytes(CKA_LABEL, label)};
    CK_OBJECT_HANDLE object = 0;
    ASSERT_CKR(CKR_OK, m_f->C_CreateObject(m_session, templ.data(), templ.size(), &object));
    // Comparing the whole vector checks two things at once: there is exactly one match, and the
    // search gives the same handle that creation returned.
    EXPECT_EQ(find({attrBytes(CKA_LABEL, label)}), std::vector<CK_OBJECT_HANDLE>{object});

    std::string renamed = "renamed";
    CK_ATTRIBUTE change = attrBytes(CKA_LABEL, renamed);
    // The handle stays valid across the rename, as the later calls go on using it.
    EXPECT_CKR(CKR_OK, m_f->C_SetAttributeValue(m_session, object, &change, 1));
    EXPECT_EQ(find({attrBytes(CKA_LABEL, renamed)}).size(), 1u);
    // The class is refused although the new value equals the old one: the attribute type decides,
    // not whether anything would change.
    CK_ATTRIBUTE classChange = attr(CKA_CLASS, data);
    EXPECT_CKR(CKR_ATTRIBUTE_READ_ONLY,
               m_f->C_SetAttributeValue(m_session, object, &classChange, 1));

    // The change is on the key, for every process.
    EXPECT_EQ(m_temp.store()
                  .readKey("k1")
                  .findObjects({{CKA_LABEL, KeyObject::textValue(renamed)}})
                  .size(),
              1u);
    EXPECT_CKR(CKR_OK, m_f->C_DestroyObject(m_session, object));
    // Destroying an object retires its handle, so the second attempt finds nothing.
    EXPECT_CKR(CKR_OBJECT_HANDLE_INVALID, m_f->C_DestroyObject(m_session, object));

    CK_BBOOL isPrivate = CK_TRUE;
    // The template still points at the label and class above, so the private flag is the one thing
    // that differs from the creation that succeeded.
    templ.push_back(attr(CKA_PRIVATE, isPrivate));
    EXPECT_CKR(CKR_USER_NOT_LOGGED_IN,
               m_f->C_CreateObject(m_session, templ.data(), templ.size(), &object));
}

// CKF_RW_SESSION is what permits changes to token objects. This session is opened without it, next
// to the fixture's read-write session on the same slot.
TEST_F(P11SessionTest, ReadOnlySessionsCannotChangeTheKey) {
    CK_SESSION_HANDLE readOnly = 0;
    ASSERT_CKR(CKR_OK, m_f->C_OpenSession(m_slot, CKF_SERIAL_SESSION, nullptr, nullptr, &readOnly));
    // The handle comes from a search in the fixture's session but is used in the other one, so
    // handles hold across sessions.
    const CK_OBJECT_HANDLE key = containerObject(CKO_PRIVATE_KEY, 2);
    EXPECT_CKR(CKR_SESSION_READ_ONLY, m_f->C_DestroyObject(readOnly, key));
    CK_OBJECT_CLASS data = CKO_DATA;
    CK_BBOOL yes = CK_TRUE;
    CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, data), attr(CKA_TOKEN, yes)};
    CK_OBJECT_HANDLE object = 0;
    EXPECT_CKR(CKR_SESSION_READ_ONLY, m_f->C_CreateObject(readOnly, templ, 2, &object));
    // A session object needs no write access.
    CK_BBOOL no = CK_FALSE;
    // With CKA_TOKEN false the object lives in the session and not on the key.
    templ[1] = attr(CKA_TOKEN, no);
    EXPECT_CKR(CKR_OK, m_f->C_CreateObject(readOnly, templ, 2, &object));
    EXPECT_CKR(CKR_OK, m_f->C_CloseSession(readOnly));
    // Closing a session destroys its session objects. The other session stays open and finds the
    // handle gone.
    EXPECT_CKR(CKR_OBJECT_HANDLE_INVALID, m_f->C_DestroyObject(m_session, object));
}

TEST_F(P11SessionTest, AContainerIsDeletedWithoutLogin) {
    // The clearing path: every object of the container goes, private keys first.
    const std::string name = "c1";
    // The search runs before login and still includes the private keys, because it names their
    // container.
    const auto container = find({attrBytes(kContainerName, name)});
    ASSERT_EQ(container.size(), 6u);
    // The handles were gathered before the first deletion, so removing one object must not
    // invalidate the handles of the others.
    for (const CK_OBJECT_HANDLE object : container) {
        EXPECT_CKR(CKR_OK, m_f->C_DestroyObject(m_session, object));
    }
    EXPECT_TRUE(find({attrBytes(kContainerName, name)}).empty());
    EXPECT_TRUE(m_temp.store()
                    .readKey("k1")
                    .findObjects({{kContainerName, KeyObject::textValue(name)}})
                    .empty());
}

}  // namespace
}  // namespace ukeysim::testing
