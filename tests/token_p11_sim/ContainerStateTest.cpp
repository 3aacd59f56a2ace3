// State of one key pair, and public key lookups, on a simulated key.
#include <optional>

#include "tests/token_p11_sim/SimSessionTest.h"

namespace {

// Holds the output buffers for GetContainerState, so that a test names just the container and key
// spec and then reads the results from the members.
class ContainerStateTest : public SimSessionTest {
protected:
    uint32_t State(const std::string& name, uint8_t keySpec) {
        std::string bytes = name;
        tag_H_DATA data = DataOf(bytes);
        // The lengths are capacities going in and sizes coming out, so both structures are rebuilt
        // for every call; otherwise a second call would see the first call's result as its
        // capacity.
        m_pubKey = tag_H_DATA{m_pubKeyBytes, sizeof(m_pubKeyBytes)};
        m_cert = tag_H_DATA{m_certBytes, sizeof(m_certBytes)};
        return m_p11.GetContainerState(&data, keySpec, &m_vendorByte, &m_algorithm, &m_vendorNumber,
                                       &m_pubKey, &m_cert);
    }

    uint32_t m_vendorByte = 0;
    uint32_t m_algorithm = 0;
    uint32_t m_vendorNumber = 0;
    uint8_t m_pubKeyBytes[600] = {};
    uint8_t m_certBytes[4000] = {};
    tag_H_DATA m_pubKey{};
    tag_H_DATA m_cert{};
};

TEST_F(ContainerStateTest, ReadsTheKeyPairAndItsCertificate) {
    const std::string modulus(256, '\xC5');
    const std::string der(2500, '\x30');  // the caller's buffer is the limit here
    SimKey::SetObjects({
        SimObjects::PrivateKey("K", 1, CKK_RSA, modulus, 0x5A, 0x1122334455667788),
        SimObjects::Certificate("K", 1, der),
        SimObjects::Certificate("K", 2, "other key spec"),
    });
    // The certificate under key spec 2 has the same container name, so reading back der below also
    // shows that the key spec takes part in the match.
    ASSERT_EQ(State("K", 1), 0u);
    EXPECT_EQ(m_algorithm, CP11Inter::kAlgorithmRSA);
    EXPECT_EQ(m_vendorByte, 0x5Au);
    // The eight-byte value 0x1122334455667788 is cut to its low 32 bits, 0x55667788.
    EXPECT_EQ(m_vendorNumber, 0x55667788u);
    EXPECT_EQ(Text(m_pubKeyBytes, m_pubKey.dwDataLen), modulus);
    EXPECT_EQ(Text(m_certBytes, m_cert.dwDataLen), der);
}

// A missing certificate is not an error: the call succeeds and the certificate length falls from
// the capacity of 4000 to 0. The certificate under key spec 1 must not be taken instead.
TEST_F(ContainerStateTest, PrivateKeyWithoutCertificateHasCertificateLengthZero) {
    SimKey::SetObjects({
        SimObjects::PrivateKey("K", 2, CKK_RSA, "modulus", 1, 7),
        SimObjects::Certificate("K", 1, "key spec 1 only"),
    });
    ASSERT_EQ(State("K", 2), 0u);
    EXPECT_EQ(m_cert.dwDataLen, 0u);
    EXPECT_EQ(Text(m_pubKeyBytes, m_pubKey.dwDataLen), "modulus");
}

TEST_F(ContainerStateTest, EcKeysAreToldApartByTheirCurve) {
    using namespace std::string_literals;
    const std::string point = "\x04"s + std::string(64, '\x11');
    const std::string sm2Curve = "\x06\x08\x2A\x81\x1C\xCF\x55\x01\x82\x2D"s;
    const std::string p256Curve = "\x06\x08\x2A\x86\x48\xCE\x3D\x03\x01\x07"s;
    const struct {
        const char* what;
        std::optional<std::string> params;
        uint32_t algorithm;
        std::string pubKey;  // the SM2 point loses its format byte
    } cases[] = {
        {"no parameters", std::nullopt, CP11Inter::kAlgorithmSM2, point.substr(1)},
        {"SM2", sm2Curve, CP11Inter::kAlgorithmSM2, point.substr(1)},
        {"P-256", p256Curve, CP11Inter::kAlgorithmEC, point},
        {"P-384", "\x06\x05\x2B\x81\x04\x00\x22"s, CP11Inter::kAlgorithmEC, point},
        {"SM2's OID and more", sm2Curve + "\x00"s, CP11Inter::kAlgorithmEC, point},
        {"a cut OID", sm2Curve.substr(0, 6), CP11Inter::kAlgorithmEC, point},
        {"beyond the area", std::string(CP11Inter::kEcParamsArea + 1, '\x06'),
         CP11Inter::kAlgorithmSM2, point.substr(1)},
    };
    for (const auto& c : cases) {
        ukeysim::AttributeMap key = SimObjects::PrivateKey("S", 1, CKK_EC, point, 0, 0);
        if (c.params) {
            key[CKA_EC_PARAMS] = ukeysim::Bytes(c.params->begin(), c.params->end());
        }
        SimKey::SetObjects({key});
        ASSERT_EQ(State("S", 1), 0u) << c.what;
        EXPECT_EQ(m_algorithm, c.algorithm) << c.what;
        EXPECT_EQ(Text(m_pubKeyBytes, m_pubKey.dwDataLen), c.pubKey) << c.what;
    }
}

TEST_F(ContainerStateTest, NotExactlyOnePrivateKeyIsDataInvalid) {
    SimKey::SetObjects({
        SimObjects::PrivateKey("K", 1, CKK_RSA, "m1", 0, 0),
        SimObjects::PrivateKey("K", 1, CKK_RSA, "m2", 0, 0),
        SimObjects::PrivateKey("L", 1, CKK_RSA, "m3", 0, 0),
    });
    // Three ways to miss the single match: K has two private keys under key spec 1, L has one but
    // under another key spec, and M does not exist.
    EXPECT_EQ(State("K", 1), CKR_DATA_INVALID);
    EXPECT_EQ(State("L", 2), CKR_DATA_INVALID);
    EXPECT_EQ(State("M", 1), CKR_DATA_INVALID);
}

TEST_F(ContainerStateTest, OversizedValuesNeverOverflowTheBuffers) {
    // The 513-byte key would fit the fixture's 600-byte buffer, so its refusal comes from a limit
    // inside the call. The "small" objects test the caller's own limits instead.
    SimKey::SetObjects({
        SimObjects::PrivateKey("big", 1, CKK_RSA, std::string(513, 'm'), 0, 0),
        SimObjects::PrivateKey("small", 1, CKK_RSA, std::string(100, 'm'), 0, 0),
        SimObjects::Certificate("small", 1, std::string(300, 'c')),
    });
    // A public key longer than its read area is a failed read, returned.
    EXPECT_EQ(State("big", 1), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(m_pubKey.dwDataLen, 0u);

    std::string name = "small";
    tag_H_DATA data = DataOf(name);
    // Each array is one byte longer than the capacity declared for it below. The extra byte holds
    // 0xEE, at index 99 for the key and 299 for the certificate, and a write past the capacity
    // would change it.
    uint8_t pubKey[100 + 1] = {};
    uint8_t cert[299 + 1] = {};
    pubKey[99] = cert[299] = 0xEE;
    tag_H_DATA pubKeyTooSmall{pubKey, 99};
    tag_H_DATA certOk{cert, 299};
    // Null outputs are skipped, which lets the key and the certificate be tested separately. The
    // key needs 100 bytes and is offered 99; the certificate needs 300 and is offered 299.
    EXPECT_EQ(
        m_p11.GetContainerState(&data, 1, nullptr, nullptr, nullptr, &pubKeyTooSmall, nullptr),
        CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(pubKey[99], 0xEE);
    // A certificate that does not fit is left out, as if unreadable.
    EXPECT_EQ(m_p11.GetContainerState(&data, 1, nullptr, nullptr, nullptr, nullptr, &certOk), 0u);
    EXPECT_EQ(certOk.dwDataLen, 0u);
    EXPECT_EQ(cert[299], 0xEE);
}

using PubKeyInfoTest = SimSessionTest;

// As with private keys, exactly one object must match: K under key spec 2 has none and D has two,
// and both give CKR_DATA_INVALID. With both outputs null the call only tests for existence.
TEST_F(PubKeyInfoTest, ExistenceAndValues) {
    SimKey::SetObjects({
        SimObjects::PublicKey("K", 1, "modulus-bytes", std::string("\x01\x00\x01", 3)),
        SimObjects::PublicKey("D", 2, "m1", "e"),
        SimObjects::PublicKey("D", 2, "m2", "e"),
    });
    std::string k = "K";
    std::string d = "D";
    tag_H_DATA nameK = DataOf(k);
    tag_H_DATA nameD = DataOf(d);
    EXPECT_EQ(m_p11.GetPubKeyInfo(&nameK, 1, nullptr, nullptr), 0u);
    EXPECT_EQ(m_p11.GetPubKeyInfo(&nameK, 2, nullptr, nullptr), CKR_DATA_INVALID);
    EXPECT_EQ(m_p11.GetPubKeyInfo(&nameD, 2, nullptr, nullptr), CKR_DATA_INVALID);

    uint8_t modulus[32];
    uint8_t exponent[8];
    tag_H_DATA modulusOut{modulus, sizeof(modulus)};
    tag_H_DATA exponentOut{exponent, sizeof(exponent)};
    ASSERT_EQ(m_p11.GetPubKeyInfo(&nameK, 1, &modulusOut, &exponentOut), 0u);
    EXPECT_EQ(Text(modulus, modulusOut.dwDataLen), "modulus-bytes");
    // The length 3 keeps the zero byte in the middle, where a plain C string would end.
    EXPECT_EQ(Text(exponent, exponentOut.dwDataLen), std::string("\x01\x00\x01", 3));
    // The modulus is 13 bytes long, so a capacity of 4 is refused. The null exponent is accepted
    // here too.
    tag_H_DATA tooSmall{modulus, 4};
    EXPECT_EQ(m_p11.GetPubKeyInfo(&nameK, 1, &tooSmall, nullptr), CKR_BUFFER_TOO_SMALL);
}

}  // namespace
