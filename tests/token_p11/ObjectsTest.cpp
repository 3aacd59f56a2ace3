// Object operations against SoftHSM2, which holds no vendor attributes: what is testable
// there are empty results, unreadable names and certificates, the standard-attribute
// searches, and failures forced by the fault module.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/token_p11/P11FaultControl.h"
#include "tests/token_p11/RawSession.h"
#include "tests/token_p11/SoftHsmToken.h"
#include "tests/token_p11/TestData.h"
#include "token/CP11Inter.h"

namespace {

// The explicit length 12 takes in the terminating zero byte after the 11 characters, so the stored
// marker value is 12 bytes long.
const std::string kMarker("mivra-names", 12);

// Two sessions work side by side: m_p11 is the code under test, m_raw plants objects for it to
// find. m_raw opens while the fixture is constructed, before SetUp, so the module must already be
// bound and the slot known. PKCS#11 shares the login state among an application's sessions on a
// token, so the login through m_p11 also lets m_raw create objects.
class P11InterObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An nth of 0 disarms and zeroes the counters, so a failure armed by an earlier test
        // cannot hit the calls below.
        P11Fault_Arm(P11_FAULT_INITIALIZE, 0, CKR_OK);
        ASSERT_EQ(m_p11.Init(P11_FAULT_MODULE_PATH), 0u);
        ASSERT_EQ(m_p11.OpenSession(SoftHsmToken::SlotID()), 0u);
        // SoftHSM2 makes no objects, not even session objects, before a login.
        std::string pin = SoftHsmToken::kUserPin;
        // data points into pin, which must stay alive and unchanged until Login returns.
        tag_H_DATA data = DataOf(pin);
        ASSERT_EQ(m_p11.Login(&data), 0u);
    }
    void TearDown() override {
        P11Fault_Arm(P11_FAULT_INITIALIZE, 0, CKR_OK);
        (void)m_p11.Logout();
    }

    CP11Inter m_p11{0};
    RawSession m_raw{SoftHsmToken::SlotID()};
    std::string m_name = "container";
};

// The first object carries the marker value but has no vendor attribute to read a name from. It is
// passed over rather than reported as an error, and the length drops from the capacity of 64 to 0.
TEST_F(P11InterObjectsTest, NameMarkerWithoutReadableNameIsSkipped) {
    m_raw.CreateData(kMarker);
    m_raw.CreateData("other data");
    uint8_t names[64];
    uint32_t length = sizeof(names);
    EXPECT_EQ(m_p11.EnumNames(names, &length), 0u);
    EXPECT_EQ(length, 0u);
}

TEST_F(P11InterObjectsTest, EnumNamesSearchFailureEndsTheSearchAndEmptiesTheList) {
    uint8_t names[64];
    uint32_t length = sizeof(names);
    // The injected failure comes after a real C_FindObjectsInit, so the token still has an open
    // search. Without the C_FindObjectsFinal counted below, the next search on that session would
    // be refused as already active.
    P11Fault_Arm(P11_FAULT_FIND_OBJECTS, 1, CKR_DEVICE_ERROR);
    EXPECT_EQ(m_p11.EnumNames(names, &length), CKR_DEVICE_ERROR);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(P11Fault_Calls(P11_FAULT_FIND_OBJECTS_FINAL), 1u);
    // The session can search again.
    length = sizeof(names);
    // No disarming is needed: the armed call was number 1, and the searches made here count on
    // from 2.
    EXPECT_EQ(m_p11.EnumNames(names, &length), 0u);
}

TEST_F(P11InterObjectsTest, SearchInitFailureIsReturnedAtOnce) {
    tag_H_DATA name = DataOf(m_name);
    const struct {
        const char* operation;
        std::function<uint32_t()> call;
    } cases[] = {
        {"DeleteCert", [&] { return m_p11.DeleteCert(&name, 1); }},
        {"DeleteKeyPair", [&] { return m_p11.DeleteKeyPair(&name, 1, 1); }},
        {"DeleteObject", [&] { return m_p11.DeleteObject(&name, 1, 1); }},
        {"GetPubKeyInfo", [&] { return m_p11.GetPubKeyInfo(&name, 1, nullptr, nullptr); }},
        {"GetMivraCerts", [&] { return m_p11.GetMivraCerts(nullptr, nullptr); }},
    };
    // Arming inside the loop sets the counter back to zero, so call 1 is the first search of the
    // operation being tried.
    for (const auto& c : cases) {
        P11Fault_Arm(P11_FAULT_FIND_OBJECTS_INIT, 1, CKR_DEVICE_REMOVED);
        EXPECT_EQ(c.call(), CKR_DEVICE_REMOVED) << c.operation;
    }
}

// Deleting a key pair or certificate that is not there counts as done, while DeleteObject and the
// two lookups report CKR_DATA_INVALID. Callers can tell "nothing matched" from success only in the
// second group.
TEST_F(P11InterObjectsTest, NothingToFindAnswersByOperation) {
    tag_H_DATA name = DataOf(m_name);
    uint32_t u32 = 0;
    EXPECT_EQ(m_p11.DeleteObject(&name, 1, 1), CKR_DATA_INVALID);
    EXPECT_EQ(m_p11.DeleteObject(&name, 1, 0), CKR_DATA_INVALID);
    EXPECT_EQ(m_p11.DeleteKeyPair(&name, 1, 1), 0u);
    EXPECT_EQ(m_p11.DeleteCert(&name, 2), 0u);
    EXPECT_EQ(m_p11.GetPubKeyInfo(&name, 1, nullptr, nullptr), CKR_DATA_INVALID);
    EXPECT_EQ(m_p11.GetContainerState(&name, 1, &u32, &u32, &u32, nullptr, nullptr),
              CKR_DATA_INVALID);
}

TEST_F(P11InterObjectsTest, GetMivraCertsWithoutCertificatesGivesEmptyLists) {
    uint8_t names[16];
    uint8_t certs[16];
    tag_H_DATA nameList{names, sizeof(names)};
    tag_H_DATA certList{certs, sizeof(certs)};
    // Each dwDataLen goes in as the buffer's capacity of 16 and comes back as the bytes used, here
    // 0.
    EXPECT_EQ(m_p11.GetMivraCerts(&nameList, &certList), 0u);
    EXPECT_EQ(nameList.dwDataLen, 0u);
    EXPECT_EQ(certList.dwDataLen, 0u);
}

TEST_F(P11InterObjectsTest, GetMivraCertsFailsOnTheFirstUnreadableCertificate) {
    m_raw.CreateCertificate(std::string("\x30\x03\x02\x01\x01", 5));
    uint8_t names[16];
    uint8_t certs[16];
    tag_H_DATA nameList{names, sizeof(names)};
    tag_H_DATA certList{certs, sizeof(certs)};
    // SoftHSM2 has no key spec attribute to read.
    EXPECT_EQ(m_p11.GetMivraCerts(&nameList, &certList), CKR_ATTRIBUTE_TYPE_INVALID);
    // A failed call leaves both lengths at their capacities, which is why the same two structures
    // can be passed again below.
    EXPECT_EQ(nameList.dwDataLen, sizeof(names));
    EXPECT_EQ(certList.dwDataLen, sizeof(certs));
    P11Fault_Arm(P11_FAULT_GET_ATTRIBUTE_VALUE, 1, CKR_DEVICE_ERROR);
    EXPECT_EQ(m_p11.GetMivraCerts(&nameList, &certList), CKR_DEVICE_ERROR);
}

// A certificate's id and value, or a key's id and type, come in one call; where the module
// refuses that call, each attribute asked alone gives the same object.
TEST_F(P11InterObjectsTest, StandardObjectsAreReadWholeWhereTheJointReadIsRefused) {
    const std::string der("\x30\x03\x02\x01\x01", 5);
    m_raw.CreateCertificate(der);
    CK_OBJECT_HANDLE privateKey = 0;
    m_raw.GenerateRsaKeyPair(&privateKey);
    for (const bool refused : {false, true}) {
        P11Fault_Arm(P11_FAULT_GET_ATTRIBUTE_VALUE, refused ? 1 : 0, CKR_ATTRIBUTE_TYPE_INVALID);
        std::vector<CP11Inter::StandardObject> certs;
        ASSERT_EQ(m_p11.ListStandardObjects(CKO_CERTIFICATE, &certs), 0u) << refused;
        ASSERT_EQ(certs.size(), 1u) << refused;
        EXPECT_EQ(std::string(certs[0].value.begin(), certs[0].value.end()), der) << refused;
        EXPECT_TRUE(certs[0].id.empty()) << refused;
        EXPECT_EQ(P11Fault_Calls(P11_FAULT_GET_ATTRIBUTE_VALUE), refused ? 3u : 1u);
        P11Fault_Arm(P11_FAULT_GET_ATTRIBUTE_VALUE, refused ? 1 : 0, CKR_ATTRIBUTE_TYPE_INVALID);
        std::vector<CP11Inter::StandardObject> keys;
        ASSERT_EQ(m_p11.ListStandardObjects(CKO_PUBLIC_KEY, &keys), 0u) << refused;
        ASSERT_EQ(keys.size(), 1u) << refused;
        EXPECT_EQ(keys[0].algorithm, CP11Inter::kAlgorithmRSA) << refused;
    }
}

TEST_F(P11InterObjectsTest, MissingNameIsRefused) {
    // A null pointer with a nonzero length is refused just like a null structure.
    tag_H_DATA missing{nullptr, 3};
    EXPECT_EQ(m_p11.DeleteCert(nullptr, 1), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(m_p11.DeleteObject(&missing, 1, 1), CKR_ARGUMENTS_BAD);
    uint32_t length = 0;
    EXPECT_EQ(m_p11.EnumNames(nullptr, nullptr), CKR_ARGUMENTS_BAD);
    // A null list is accepted as long as the length pointer is given; with no names on the token
    // the answer is success.
    EXPECT_EQ(m_p11.EnumNames(nullptr, &length), 0u);
}

TEST_F(P11InterObjectsTest, SessionKeyImportAndValueExport) {
    std::string value = "0123456789abcdef";
    tag_H_DATA data = DataOf(value);
    CK_OBJECT_HANDLE key = 0;
    ASSERT_EQ(m_p11.ImportSessionKey(CKK_AES, &data, &key), 0u);
    uint8_t exported[32] = {};
    tag_H_DATA out{exported, sizeof(exported)};
    // SoftHSM2 keeps secret keys sensitive; its answer is passed on.
    EXPECT_EQ(m_p11.ExportSessionKey(key, &out), CKR_ATTRIBUTE_SENSITIVE);
    // The refused export leaves the capacity of 32 in place, so out can be reused for the data
    // object.
    EXPECT_EQ(out.dwDataLen, sizeof(exported));

    // A data object has a readable CKA_VALUE, so it stands in for an exportable key. Its 16 bytes
    // fit the 32-byte buffer but not the 8-byte one, and that refusal keeps the length at 8.
    CK_OBJECT_HANDLE object = m_raw.CreateData(value);
    ASSERT_EQ(m_p11.ExportSessionKey(object, &out), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(exported), out.dwDataLen), value);
    uint8_t small[8] = {};
    tag_H_DATA tooSmall{small, sizeof(small)};
    EXPECT_EQ(m_p11.ExportSessionKey(object, &tooSmall), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(tooSmall.dwDataLen, sizeof(small));
}

// With an empty name the key is picked by count: no public key and two public keys both give
// CKR_DATA_INVALID, exactly one is used.
TEST_F(P11InterObjectsTest, VerifyUsesTheOnlyPublicKeyOnTheToken) {
    std::string message = "message";
    tag_H_DATA data = DataOf(message);
    std::string empty;
    tag_H_DATA none = DataOf(empty);
    EXPECT_EQ(m_p11.Verify(&none, 0, CKM_SHA256_RSA_PKCS, &data, &none), CKR_DATA_INVALID);

    CK_OBJECT_HANDLE privateKey = 0;
    m_raw.GenerateRsaKeyPair(&privateKey);
    std::string signature = m_raw.Sign(privateKey, CKM_SHA256_RSA_PKCS, message);
    tag_H_DATA sig = DataOf(signature);
    EXPECT_EQ(m_p11.Verify(&none, 0, CKM_SHA256_RSA_PKCS, &data, &sig), 0u);
    // sig points into signature, so flipping one bit here changes what the next call verifies.
    signature[0] ^= 1;
    EXPECT_EQ(m_p11.Verify(&none, 0, CKM_SHA256_RSA_PKCS, &data, &sig), CKR_SIGNATURE_INVALID);

    CK_OBJECT_HANDLE secondKey = 0;
    m_raw.GenerateRsaKeyPair(&secondKey);
    // The signature is still the altered one, yet the result is CKR_DATA_INVALID: the ambiguous
    // key is noticed before the signature is judged.
    EXPECT_EQ(m_p11.Verify(&none, 0, CKM_SHA256_RSA_PKCS, &data, &sig), CKR_DATA_INVALID);
}

}  // namespace
