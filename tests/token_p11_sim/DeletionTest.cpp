// Deleting key pairs, certificates, data objects and whole containers on a simulated key.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/token_p11_sim/SimSessionTest.h"

namespace {

using ukeysim::AttributeMap;
using ukeysim::KeyObject;

// Starts each test from ten objects: eight in container K, spread over two key specs, and two in
// Other that no deletion of K may touch.
class DeletionTest : public SimSessionTest {
protected:
    void SetUp() override {
        SimSessionTest::SetUp();
        // Creation order is the order the module finds them in.
        SimKey::SetObjects({
            SimObjects::NameMarker("K", 1),
            SimObjects::PrivateKey("K", 1, CKK_RSA, "m1", 0, 0),
            SimObjects::PublicKey("K", 1, "m1", "e"),
            SimObjects::Certificate("K", 1, "c1"),
            SimObjects::PrivateKey("K", 2, CKK_RSA, "m2", 0, 0),
            SimObjects::PublicKey("K", 2, "m2", "e"),
            SimObjects::Certificate("K", 2, "c2"),
            SimObjects::Data("K", 2, "data"),
            SimObjects::NameMarker("Other", 1),
            SimObjects::PublicKey("Other", 1, "m", "e"),
        });
    }

    // What is left, as "<container>/<key spec>/<class>".
    static std::vector<std::string> Remaining() {
        // The list is taken from the simulated key itself and not through the module, so an armed
        // failure cannot distort it.
        std::vector<std::string> left;
        for (const AttributeMap& object : SimKey::Objects()) {
            const auto& name = object.at(KeyObject::kContainerName);
            // An object without a key spec is listed as 0; otherwise the first byte of the
            // attribute is the number.
            const auto spec =
                object.count(KeyObject::kKeySpec) != 0 ? object.at(KeyObject::kKeySpec).at(0) : 0;
            unsigned long objectClass = 0;
            // The attribute is stored as raw bytes, so it is copied into an unsigned long, the
            // type PKCS#11 uses for object classes.
            std::memcpy(&objectClass, object.at(CKA_CLASS).data(), sizeof(objectClass));
            left.push_back(std::string(name.begin(), name.end()) + "/" + std::to_string(spec) +
                           "/" + std::to_string(objectClass));
        }
        return left;
    }

    std::string m_name = "K";
    // m_data points into m_name, so m_name has to be declared first and must not be changed
    // afterwards.
    tag_H_DATA m_data = DataOf(m_name);
};

// The last number is the PKCS#11 class: 0 data, 1 certificate, 2 public key, 3 private key. Name
// markers are data objects, so they share class 0 with kData2.
const std::string kMarker1 = "K/1/0", kPri1 = "K/1/3", kPub1 = "K/1/2", kCert1 = "K/1/1";
const std::string kPri2 = "K/2/3", kPub2 = "K/2/2", kCert2 = "K/2/1", kData2 = "K/2/0";
const std::string kOtherMarker = "Other/1/0", kOtherPub = "Other/1/2";

TEST_F(DeletionTest, DeleteKeyPairTakesPublicKeysAndOnRequestPrivateKeys) {
    // With a last argument of 0 the private key stays; with 1, as below, it goes too. Certificates
    // and the other key spec are left alone in both cases.
    EXPECT_EQ(m_p11.DeleteKeyPair(&m_data, 1, 0), 0u);
    EXPECT_EQ(Remaining(), (std::vector<std::string>{kMarker1, kPri1, kCert1, kPri2, kPub2, kCert2,
                                                     kData2, kOtherMarker, kOtherPub}));
    EXPECT_EQ(m_p11.DeleteKeyPair(&m_data, 2, 1), 0u);
    EXPECT_EQ(Remaining(), (std::vector<std::string>{kMarker1, kPri1, kCert1, kCert2, kData2,
                                                     kOtherMarker, kOtherPub}));
    // Nothing left to match is still a success.
    EXPECT_EQ(m_p11.DeleteKeyPair(&m_data, 2, 1), 0u);
}

TEST_F(DeletionTest, DeleteCertTakesTheCertificatesOfOneKeySpec) {
    EXPECT_EQ(m_p11.DeleteCert(&m_data, 2), 0u);
    EXPECT_EQ(Remaining(), (std::vector<std::string>{kMarker1, kPri1, kPub1, kCert1, kPri2, kPub2,
                                                     kData2, kOtherMarker, kOtherPub}));
    EXPECT_EQ(m_p11.DeleteCert(&m_data, 2), 0u);
}

TEST_F(DeletionTest, DeleteObjectTakesDataObjectsOrTheWholeContainer) {
    // With a last argument of 0, data objects of the given key spec go. The marker is also a data
    // object but has key spec 1, so it survives.
    EXPECT_EQ(m_p11.DeleteObject(&m_data, 2, 0), 0u);
    EXPECT_EQ(Remaining(), (std::vector<std::string>{kMarker1, kPri1, kPub1, kCert1, kPri2, kPub2,
                                                     kCert2, kOtherMarker, kOtherPub}));
    // Unlike DeleteKeyPair and DeleteCert, a repeat with nothing left to match is reported as an
    // error.
    EXPECT_EQ(m_p11.DeleteObject(&m_data, 2, 0), CKR_DATA_INVALID);
    // With a last argument of 1 the objects of both key specs go, although the key spec passed is
    // 0.
    EXPECT_EQ(m_p11.DeleteObject(&m_data, 0, 1), 0u);
    EXPECT_EQ(Remaining(), (std::vector<std::string>{kOtherMarker, kOtherPub}));
    EXPECT_EQ(m_p11.DeleteObject(&m_data, 0, 1), CKR_DATA_INVALID);
}

// Destroy calls of a whole-container deletion of K: the two private keys (first pass),
// then the marker, public key 1, certificate 1, public key 2, certificate 2, data.
struct DestroyFailureCase {
    const char* what;
    P11FaultFunction function;
    // Counted from 1, starting when the failure is armed.
    unsigned long call;
    uint32_t expected;
    std::vector<std::string> remaining;
};

// Private keys go first, and a failure there stops the deletion with everything else still in
// place. After that a failed destroy is remembered while the remaining objects are still deleted.
// For example, destroy calls 1 and 2 take the private keys and 3 the marker, so failing call 4
// leaves public key 1 behind and nothing else of K.
TEST_F(DeletionTest, WholeContainerResultRules) {
    const std::vector<std::string> untouched = Remaining();
    const DestroyFailureCase cases[] = {
        {"private key destroy fails: returned at once", P11_FAULT_DESTROY_OBJECT, 1,
         CKR_DEVICE_ERROR, untouched},
        {"second private key destroy fails",
         P11_FAULT_DESTROY_OBJECT,
         2,
         CKR_DEVICE_ERROR,
         {kMarker1, kPub1, kCert1, kPri2, kPub2, kCert2, kData2, kOtherMarker, kOtherPub}},
        {"second pass goes on after a failure",
         P11_FAULT_DESTROY_OBJECT,
         4,
         CKR_DEVICE_ERROR,
         {kPub1, kOtherMarker, kOtherPub}},
        {"last class read fails: its result wins",
         P11_FAULT_GET_ATTRIBUTE_VALUE,
         8,
         CKR_DEVICE_ERROR,
         {kOtherMarker, kOtherPub}},
        {"earlier class read fails: object still goes",
         P11_FAULT_GET_ATTRIBUTE_VALUE,
         1,
         CKR_OK,
         {kOtherMarker, kOtherPub}},
    };
    for (const DestroyFailureCase& c : cases) {
        // The previous case has deleted objects, so the full set is put back. Arming comes after
        // this, so that calls made during set-up are not counted.
        SetUp();
        P11Fault_Arm(c.function, c.call, CKR_DEVICE_ERROR);
        EXPECT_EQ(m_p11.DeleteObject(&m_data, 0, 1), c.expected) << c.what;
        EXPECT_EQ(Remaining(), c.remaining) << c.what;
    }
}

TEST_F(DeletionTest, SearchFailureDeletesNothing) {
    const std::vector<std::string> untouched = Remaining();
    P11Fault_Arm(P11_FAULT_FIND_OBJECTS, 1, CKR_DEVICE_REMOVED);
    EXPECT_EQ(m_p11.DeleteObject(&m_data, 0, 1), CKR_DEVICE_REMOVED);
    // The first deletion used up the armed call, so the failure has to be armed again.
    P11Fault_Arm(P11_FAULT_FIND_OBJECTS, 1, CKR_DEVICE_REMOVED);
    EXPECT_EQ(m_p11.DeleteKeyPair(&m_data, 1, 1), CKR_DEVICE_REMOVED);
    EXPECT_EQ(Remaining(), untouched);
}

}  // namespace
