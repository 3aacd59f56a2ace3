#include <gtest/gtest.h>
#include <openssl/ec.h>
#include "contract/Pkcs11.h"

#include "TempStore.h"
#include "sim/cli/CertificateMaker.h"
#include "sim/store/ContainerLayout.h"
#include "sim/store/StoreError.h"

using ukeysim::AttributeMap;
using ukeysim::Bytes;
using ukeysim::CertificateMaker;
using ukeysim::ContainerLayout;
using ukeysim::EvpPkeyPtr;
using ukeysim::KeyObject;
using ukeysim::VirtualKey;

namespace {

constexpr char kName[] = "{c0ffee}";

struct Algorithm {
    const char* name;
    bool sm2;
};

void PrintTo(const Algorithm& algorithm, std::ostream* out) {
    *out << algorithm.name;
}

class ContainerLayoutTest : public ::testing::TestWithParam<Algorithm> {
protected:
    void SetUp() override {
        key =
            GetParam().sm2 ? CertificateMaker::generateSm2() : CertificateMaker::generateRsa(1024);
        cert = CertificateMaker::make({"测试", "Org", "CN"}, key.get(), nullptr, nullptr, false, 9,
                                      30);
        virtualKey = TempStore::makeKey("k", "pin-123456");
        ContainerLayout::putKeyPair(virtualKey, kName, 2, key.get(), 0x5A);
        ContainerLayout::putCertificate(virtualKey, kName, 2, cert.get());
    }

    // The one object of that class in the container with key spec 2.
    const KeyObject& only(unsigned long objectClass) {
        const auto ids =
            virtualKey.findObjects(ContainerLayout::containerTemplate(objectClass, kName, 2));
        EXPECT_EQ(ids.size(), 1u) << "class " << objectClass;
        return *virtualKey.object(ids.at(0));
    }

    EvpPkeyPtr key;
    ukeysim::X509Ptr cert;
    VirtualKey virtualKey;
};

TEST_P(ContainerLayoutTest, ContainerHasMarkerKeyPairAndCertificate) {
    const Bytes name(kName, kName + sizeof kName - 1);
    const auto markers = virtualKey.findObjects({{CKA_CLASS, KeyObject::ulongValue(CKO_DATA)},
                                                 {CKA_VALUE, ContainerLayout::nameMarkerValue()}});
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(ContainerLayout::nameMarkerValue().size(), 12u);
    EXPECT_EQ(*virtualKey.object(markers[0])->get(KeyObject::kContainerName), name);

    for (const unsigned long objectClass : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY, CKO_CERTIFICATE}) {
        const KeyObject& object = only(objectClass);
        EXPECT_EQ(*object.get(CKA_ID), name);
        EXPECT_EQ(object.getBool(CKA_TOKEN), true);
    }
    const KeyObject& priv = only(CKO_PRIVATE_KEY);
    EXPECT_EQ(*priv.get(CKA_LABEL), (Bytes{'p', 'r', 'i', 'k', 'e', 'y', 0}));
    EXPECT_EQ(*only(CKO_PUBLIC_KEY).get(CKA_LABEL), (Bytes{'p', 'u', 'b', 'k', 'e', 'y', 0}));
    EXPECT_EQ(*only(CKO_CERTIFICATE).get(CKA_LABEL), (Bytes{'c', 'e', 'r', 't', 0}));
    EXPECT_EQ(priv.getBool(CKA_PRIVATE), true);
    EXPECT_EQ(priv.getBool(CKA_SENSITIVE), true);
    EXPECT_EQ(*priv.get(KeyObject::kVendorByte), Bytes{0x5A});
    EXPECT_EQ(priv.get(KeyObject::kVendorNumber)->size(), 8u);
    EXPECT_FALSE(priv.has(CKA_PRIVATE_EXPONENT));
    EXPECT_FALSE(priv.has(CKA_VALUE));
    EXPECT_EQ(only(CKO_CERTIFICATE).getULong(CKA_CERTIFICATE_TYPE), CKC_X_509);
}

TEST_P(ContainerLayoutTest, KeyValuesMatchTheAlgorithm) {
    const KeyObject& priv = only(CKO_PRIVATE_KEY);
    if (GetParam().sm2) {
        EXPECT_EQ(priv.getULong(CKA_KEY_TYPE), CKK_EC);
        // DER of OID 1.2.156.10197.1.301
        EXPECT_EQ(*priv.get(CKA_EC_PARAMS),
                  (Bytes{0x06, 0x08, 0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D}));
        const Bytes& point = *priv.get(CKA_EC_POINT);
        ASSERT_EQ(point.size(), 65u);
        EXPECT_EQ(point[0], 0x04);
        const Bytes& wrapped = *only(CKO_PUBLIC_KEY).get(CKA_EC_POINT);
        EXPECT_EQ(Bytes(wrapped.begin() + 2, wrapped.end()), point);  // OCTET STRING, 65 bytes
    } else {
        EXPECT_EQ(priv.getULong(CKA_KEY_TYPE), CKK_RSA);
        EXPECT_EQ(priv.get(CKA_MODULUS)->size(), 128u);
        EXPECT_EQ(*only(CKO_PUBLIC_KEY).get(CKA_PUBLIC_EXPONENT), (Bytes{1, 0, 1}));
        EXPECT_EQ(*only(CKO_PUBLIC_KEY).get(CKA_MODULUS), *priv.get(CKA_MODULUS));
    }
}

TEST_P(ContainerLayoutTest, StoredPrivateKeySignsForTheCertificate) {
    const EvpPkeyPtr stored = ContainerLayout::privateKeyOf(only(CKO_PRIVATE_KEY));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(ContainerLayout::isSm2(stored.get()), GetParam().sm2);
    EXPECT_EQ(X509_check_private_key(cert.get(), stored.get()), 1);

    const EVP_MD* digest = GetParam().sm2 ? EVP_sm3() : EVP_sha256();
    const unsigned char data[] = "to be signed";
    unsigned char signature[512];
    size_t length = sizeof signature;
    EVP_MD_CTX* sign = EVP_MD_CTX_new();
    ASSERT_EQ(EVP_DigestSignInit(sign, nullptr, digest, nullptr, stored.get()), 1);
    ASSERT_EQ(EVP_DigestSign(sign, signature, &length, data, sizeof data), 1);
    EVP_MD_CTX_free(sign);

    const EvpPkeyPtr pub = ContainerLayout::asSm2Type(X509_get0_pubkey(cert.get()));
    EVP_MD_CTX* verify = EVP_MD_CTX_new();
    ASSERT_EQ(EVP_DigestVerifyInit(verify, nullptr, digest, nullptr, pub.get()), 1);
    EXPECT_EQ(EVP_DigestVerify(verify, signature, length, data, sizeof data), 1);
    EVP_MD_CTX_free(verify);
}

TEST_P(ContainerLayoutTest, PuttingAgainReplacesInsteadOfDuplicating) {
    const size_t before = virtualKey.objects.size();
    const EvpPkeyPtr other = CertificateMaker::generateRsa(1024);
    ContainerLayout::putKeyPair(virtualKey, kName, 2, other.get(), 1);
    ContainerLayout::putCertificate(virtualKey, kName, 2, cert.get());
    EXPECT_EQ(virtualKey.objects.size(), before);
    EXPECT_EQ(only(CKO_PRIVATE_KEY).getULong(CKA_KEY_TYPE), CKK_RSA);

    ContainerLayout::putKeyPair(virtualKey, kName, 1, other.get(), 1);
    EXPECT_EQ(virtualKey.objects.size(), before + 2);  // key spec 1 joins the same marker
    EXPECT_EQ(ContainerLayout::removeContainer(virtualKey, kName), before + 2);
    EXPECT_TRUE(virtualKey.objects.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, ContainerLayoutTest,
                         ::testing::Values(Algorithm{"RSA", false}, Algorithm{"SM2", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContainerLayoutInputTest, EcKeysCarryTheirCurveAndAWidePoint) {
    const struct {
        const char* curve;
        Bytes oid;
        size_t pointBytes;
    } cases[] = {
        {"P-256", {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}, 65},
        {"P-384", {0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x22}, 97},
    };
    for (const auto& c : cases) {
        VirtualKey key = TempStore::makeKey("k", "pin-123456");
        const EvpPkeyPtr ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", c.curve));
        ContainerLayout::putKeyPair(key, "c", 1, ec.get(), 1);
        const auto find = [&](unsigned long objectClass) {
            return *key.object(
                key.findObjects(ContainerLayout::containerTemplate(objectClass, "c", 1)).at(0));
        };
        const KeyObject priv = find(CKO_PRIVATE_KEY);
        const KeyObject pub = find(CKO_PUBLIC_KEY);
        EXPECT_EQ(priv.getULong(CKA_KEY_TYPE), CKK_EC) << c.curve;
        EXPECT_EQ(*priv.get(CKA_EC_PARAMS), c.oid) << c.curve;
        EXPECT_EQ(*pub.get(CKA_EC_PARAMS), c.oid) << c.curve;
        EXPECT_EQ(priv.get(CKA_EC_POINT)->size(), c.pointBytes) << c.curve;
        EXPECT_EQ(Bytes(pub.get(CKA_EC_POINT)->begin() + 2, pub.get(CKA_EC_POINT)->end()),
                  *priv.get(CKA_EC_POINT));
        EXPECT_EQ(priv.getBool(CKA_DECRYPT), false);
        EXPECT_EQ(pub.getBool(CKA_ENCRYPT), false);
        const EvpPkeyPtr stored = ContainerLayout::privateKeyOf(priv);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(EVP_PKEY_eq(stored.get(), ec.get()), 1) << c.curve;
    }
}

TEST(ContainerLayoutInputTest, RefusesOtherCurvesAndBadContainers) {
    VirtualKey key = TempStore::makeKey("k", "pin-123456");
    EvpPkeyPtr p521(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-521"));
    EXPECT_THROW(ContainerLayout::putKeyPair(key, "c", 1, p521.get(), 1), ukeysim::StoreError);
    const EvpPkeyPtr rsa = CertificateMaker::generateRsa(1024);
    EXPECT_THROW(ContainerLayout::putKeyPair(key, "c", 3, rsa.get(), 1), ukeysim::StoreError);
    EXPECT_THROW(ContainerLayout::putKeyPair(key, "", 1, rsa.get(), 1), ukeysim::StoreError);
    EXPECT_THROW(ContainerLayout::putKeyPair(key, std::string(256, 'n'), 1, rsa.get(), 1),
                 ukeysim::StoreError);
    EXPECT_TRUE(key.objects.empty());
}

}  // namespace
