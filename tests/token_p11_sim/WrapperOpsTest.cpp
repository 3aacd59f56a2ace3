// Key generation and import, certificates, data objects and public key operations on a
// simulated key.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <vector>

#include "tests/token_p11_sim/SimSessionTest.h"

namespace {

// Starts each test logged in on an empty key. The key is shared by the whole program, so objects
// left by an earlier test are removed first; tests that count objects depend on this. The session
// is opened by the base SetUp and has to exist before the login.
class WrapperOpsTest : public SimSessionTest {
protected:
    void SetUp() override {
        SimSessionTest::SetUp();
        SimKey::SetObjects({});
        std::string pin = "123456";
        tag_H_DATA data = DataOf(pin);
        ASSERT_EQ(m_p11.Login(&data), 0u);
    }
    // The logout result is dropped, so a test whose login failed gets no second failure here.
    // Logout comes before the base class cleans up.
    void TearDown() override {
        (void)m_p11.Logout();
        SimSessionTest::TearDown();
    }

    // RSA PKCS#1 v1.5 encryption with the container's public key, decryption with its
    // private key.
    std::string RoundTrip(const std::string& plain) {
        std::string input = plain;
        tag_H_DATA in = DataOf(input);
        // 256 bytes leave room for the 128-byte results of the 1024-bit keys used here.
        uint8_t encrypted[256];
        tag_H_DATA enc{encrypted, sizeof(encrypted)};
        EXPECT_EQ(m_p11.Encrypt(&m_name, 1, &in, &enc), 0u);
        uint8_t decrypted[256];
        tag_H_DATA dec{decrypted, sizeof(decrypted)};
        // Encrypt has replaced the capacity in enc with the ciphertext length, so the same
        // structure serves as the input of Decrypt.
        EXPECT_EQ(m_p11.Decrypt(&m_name, 1, &enc, &dec), 0u);
        return Text(decrypted, dec.dwDataLen);
    }

    std::string m_nameBytes = "C1";
    // Must stay below m_nameBytes: members are initialised in declaration order, and this one is
    // built from that string.
    tag_H_DATA m_name = DataOf(m_nameBytes);
};

// A key blob as ImportPriKey takes it: nine segments, a header of eight little-endian
// lengths at offsets 4 to 32, then the components.
std::string KeyBlob(size_t segment) {
    // A new 1024-bit key is made on each call. Its longest components, the modulus and the private
    // exponent, take up to 128 bytes, so segment must be at least 128 or a component would run
    // into the next segment or past the end of the blob.
    EVP_PKEY* key = EVP_RSA_gen(1024);
    const char* params[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                            OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                            OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                            OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    std::string blob(segment * 9, '\0');
    for (size_t i = 0; i < 8; ++i) {
        // Starting from null makes OpenSSL allocate the number, which is why each pass frees it.
        BIGNUM* number = nullptr;
        EXPECT_EQ(EVP_PKEY_get_bn_param(key, params[i], &number), 1);
        const uint32_t length = static_cast<uint32_t>(BN_num_bytes(number));
        for (int b = 0; b < 4; ++b) {
            // The lowest byte goes first: a modulus of 128 bytes puts 80 00 00 00 at offset 4, and
            // the coefficient's length, with i = 7, starts at offset 32. Bytes 0 to 3 stay zero.
            blob[4 + 4 * i + b] = static_cast<char>(length >> (8 * b));
        }
        // Components are big-endian and start at the beginning of their segment. With 160-byte
        // segments the modulus is at 160 and the coefficient at 1280. BN_bn2bin drops leading
        // zeros, so the length in the header is needed to tell where a component ends.
        BN_bn2bin(number, reinterpret_cast<unsigned char*>(&blob[segment * (i + 1)]));
        BN_free(number);
    }
    EVP_PKEY_free(key);
    return blob;
}

// A modulus of 128 bytes means a 1024-bit key, and 01 00 01 is the exponent 65537. Sign and Verify
// are given no container name and still reach the new pair.
TEST_F(WrapperOpsTest, GeneratedKeyPairSignsEncryptsAndDecrypts) {
    uint8_t modulus[256];
    uint8_t exponent[8];
    tag_H_DATA modulusOut{modulus, sizeof(modulus)};
    tag_H_DATA exponentOut{exponent, sizeof(exponent)};
    ASSERT_EQ(m_p11.GenerateKeyPair(&m_name, 1, &modulusOut, &exponentOut), 0u);
    EXPECT_EQ(modulusOut.dwDataLen, 128u);
    EXPECT_EQ(Text(exponent, exponentOut.dwDataLen), std::string("\x01\x00\x01", 3));
    EXPECT_EQ(RoundTrip("secret"), "secret");

    std::string message = "message";
    tag_H_DATA data = DataOf(message);
    uint8_t signature[256];
    tag_H_DATA sig{signature, sizeof(signature)};
    ASSERT_EQ(m_p11.Sign(nullptr, 1, CKM_SHA256_RSA_PKCS, &data, &sig), 0u);
    EXPECT_EQ(sig.dwDataLen, 128u);
    EXPECT_EQ(m_p11.Verify(nullptr, 0, CKM_SHA256_RSA_PKCS, &data, &sig), 0u);
    // One flipped bit keeps the length valid, so the refusal comes from the signature check
    // itself.
    signature[5] ^= 1;
    EXPECT_EQ(m_p11.Verify(nullptr, 0, CKM_SHA256_RSA_PKCS, &data, &sig), CKR_SIGNATURE_INVALID);
    // The pair was generated with key spec 1, so asking for key spec 2 finds no key to sign with.
    EXPECT_EQ(m_p11.Sign(nullptr, 2, CKM_SHA256_RSA_PKCS, &data, &sig), CKR_DATA_INVALID);

    // Generating again replaces the pair.
    ASSERT_EQ(m_p11.GenerateKeyPair(&m_name, 1, nullptr, nullptr), 0u);
    // One private and one public key; four objects would mean that the first pair was still there.
    EXPECT_EQ(SimKey::Objects().size(), 2u);
}

// No public key is imported, yet Encrypt and GetPubKeyInfo succeed, so importing the private key
// must also make the public half available.
TEST_F(WrapperOpsTest, ImportedPrivateKeyDecryptsWhatItsPublicKeyEncrypts) {
    std::string blob = KeyBlob(160);
    tag_H_DATA keyBlob = DataOf(blob);
    ASSERT_EQ(m_p11.ImportPriKey(&m_name, 1, &keyBlob), 0u);
    EXPECT_EQ(RoundTrip("imported"), "imported");
    EXPECT_EQ(m_p11.GetPubKeyInfo(&m_name, 1, nullptr, nullptr), 0u);
}

// The certificate passed along is acceptable, so an object left on the key would mean that it was
// stored before the blob was checked. In the first case 180 bytes give segments of 20, too short
// for a header that ends at byte 36.
TEST_F(WrapperOpsTest, MalformedKeyBlobIsRefusedAndLeavesNoCertificate) {
    std::string der = "certificate";
    tag_H_DATA cert = DataOf(der);
    const struct {
        const char* what;
        std::string blob;
    } cases[] = {
        {"header longer than its segment", std::string(9 * 20, '\0')},
        {"length past its segment",
         [] {
             // The real modulus length is 128, whose upper three bytes are zero, so changing the
             // lowest byte alone gives the wrong length.
             std::string blob = KeyBlob(160);
             blob[4] = '\xA1';  // modulus length 161 in a 160-byte segment
             return blob;
         }()},
    };
    for (const auto& c : cases) {
        std::string blob = c.blob;
        tag_H_DATA keyBlob = DataOf(blob);
        EXPECT_EQ(m_p11.ImportP12Cert(&m_name, 1, &cert, nullptr, &keyBlob), CKR_ARGUMENTS_BAD)
            << c.what;
        EXPECT_TRUE(SimKey::Objects().empty()) << c.what;
    }
}

TEST_F(WrapperOpsTest, ImportedCertificateExportsWithItsSubject) {
    std::string der = "der bytes";
    std::string subjectBytes = "subject";
    tag_H_DATA cert = DataOf(der);
    tag_H_DATA subject = DataOf(subjectBytes);
    ASSERT_EQ(m_p11.ImportCert(&m_name, 2, &cert, &subject), 0u);
    ASSERT_EQ(m_p11.ImportCert(&m_name, 2, &cert, &subject), 0u);  // replaces
    uint8_t certOut[64];
    uint8_t subjectOut[64];
    tag_H_DATA certBuffer{certOut, sizeof(certOut)};
    tag_H_DATA subjectBuffer{subjectOut, sizeof(subjectOut)};
    ASSERT_EQ(m_p11.ExportCert(&m_name, 2, &certBuffer, &subjectBuffer), 0u);
    EXPECT_EQ(Text(certOut, certBuffer.dwDataLen), der);
    EXPECT_EQ(Text(subjectOut, subjectBuffer.dwDataLen), subjectBytes);
    tag_H_DATA small{subjectOut, 3};
    // The earlier export left the certificate's length, 9, here. Restoring the capacity leaves the
    // 3-byte buffer for the 7-byte subject as the one cause of the failure.
    certBuffer.dwDataLen = sizeof(certOut);
    EXPECT_EQ(m_p11.ExportCert(&m_name, 2, &certBuffer, &small), CKR_BUFFER_TOO_SMALL);
    // The certificate was imported under key spec 2, so key spec 1 has none to export.
    EXPECT_EQ(m_p11.ExportCert(&m_name, 1, &certBuffer, nullptr), CKR_DATA_INVALID);
}

// 0x81 is key spec 1 with the top bit set. The key is then missing from the store, but the same
// session finds it under 0x81. Without the bit the same import adds one stored object.
TEST_F(WrapperOpsTest, PublicKeyWithTopBitKeySpecIsASessionObject) {
    std::string modulus(128, '\xC1');
    // The explicit count is needed because the text contains a zero byte, at which a plain C
    // string would end.
    std::string exponent("\x01\x00\x01", 3);
    tag_H_DATA n = DataOf(modulus);
    tag_H_DATA e = DataOf(exponent);
    ASSERT_EQ(m_p11.ImportPubKey(&m_name, 0x81, &n, &e), 0u);
    EXPECT_TRUE(SimKey::Objects().empty());
    EXPECT_EQ(m_p11.GetPubKeyInfo(&m_name, 0x81, nullptr, nullptr), 0u);
    ASSERT_EQ(m_p11.ImportPubKey(&m_name, 0x01, &n, &e), 0u);
    EXPECT_EQ(SimKey::Objects().size(), 1u);
}

TEST_F(WrapperOpsTest, CreateObjectReplacesTheEarlierDataObject) {
    std::string first = "first", second = "second", subjectBytes = "subj";
    tag_H_DATA v1 = DataOf(first);
    tag_H_DATA v2 = DataOf(second);
    tag_H_DATA subject = DataOf(subjectBytes);
    ASSERT_EQ(m_p11.CreateObject(&m_name, 1, &v1, &subject, 0), 0u);
    ASSERT_EQ(m_p11.CreateObject(&m_name, 1, &v2, &subject, 0), 0u);
    uint8_t value[32];
    uint8_t subjectOut[32];
    tag_H_DATA valueBuffer{value, sizeof(value)};
    tag_H_DATA subjectBuffer{subjectOut, sizeof(subjectOut)};
    ASSERT_EQ(m_p11.ReadObject(&m_name, 1, &valueBuffer, &subjectBuffer), 0u);
    EXPECT_EQ(Text(value, valueBuffer.dwDataLen), second);
    EXPECT_EQ(Text(subjectOut, subjectBuffer.dwDataLen), subjectBytes);

    uint8_t values[64];
    uint8_t subjects[64];
    tag_H_DATA valueList{values, sizeof(values)};
    tag_H_DATA subjectList{subjects, sizeof(subjects)};
    // Reading by name could hide a leftover object. The listing holds exactly one entry, 2 + 6
    // bytes for the value and 2 + 4 for the subject, so the first object is gone.
    ASSERT_EQ(m_p11.EnumObjects(1, &valueList, &subjectList), 0u);
    EXPECT_EQ(Text(values, valueList.dwDataLen), Entry(second));
    EXPECT_EQ(Text(subjects, subjectList.dwDataLen), Entry(subjectBytes));
}

}  // namespace
