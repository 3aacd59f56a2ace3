// RSA signing, verification, encryption and key generation through the module.
#include "tests/sim_p11/P11Fixtures.h"

namespace ukeysim::testing {
namespace {

// Each test here starts with the module initialised, a read-write session open and the user PIN
// accepted, because the base fixtures do that in SetUp. The helpers share that one session, so an
// operation left active by one call would disturb the next.
class P11CryptoTest : public P11LoggedInTest {
protected:
    // Returns the complete signature by calling C_Sign twice, first for the length and then for
    // the bytes. The data comes by value because the module takes a non-const pointer, which the
    // const m_data could not give.
    Bytes sign(CK_MECHANISM_TYPE type, CK_OBJECT_HANDLE key, Bytes data) {
        CK_MECHANISM mechanism{type, nullptr, 0};
        EXPECT_CKR(CKR_OK, m_f->C_SignInit(m_session, &mechanism, key));
        CK_ULONG length = 0;
        // A null output buffer only asks for the length. The query must leave the operation
        // active, since the second C_Sign runs without another C_SignInit.
        EXPECT_CKR(CKR_OK, m_f->C_Sign(m_session, data.data(), data.size(), nullptr, &length));
        Bytes signature(length);
        EXPECT_CKR(CKR_OK,
                   m_f->C_Sign(m_session, data.data(), data.size(), signature.data(), &length));
        signature.resize(length);
        return signature;
    }
    // Expects only the init to succeed and hands back the result of C_Verify, so callers can test
    // for refusals too. C_Verify has to end the operation even when it rejects the signature, or
    // the next call here would fail in C_VerifyInit.
    CK_RV verify(CK_MECHANISM_TYPE type, CK_OBJECT_HANDLE key, Bytes data, Bytes signature) {
        CK_MECHANISM mechanism{type, nullptr, 0};
        EXPECT_CKR(CKR_OK, m_f->C_VerifyInit(m_session, &mechanism, key));
        return m_f->C_Verify(m_session, data.data(), data.size(), signature.data(),
                             signature.size());
    }

    const Bytes m_data{'h', 'e', 'l', 'l', 'o'};
};

TEST_F(P11CryptoTest, SignaturesVerifyForEveryMechanism) {
    const CK_OBJECT_HANDLE privateKey = containerObject(CKO_PRIVATE_KEY, 1);
    const CK_OBJECT_HANDLE publicKey = containerObject(CKO_PUBLIC_KEY, 1);
    for (const CK_MECHANISM_TYPE type : {CKM_RSA_PKCS, CKM_SHA1_RSA_PKCS, CKM_SHA256_RSA_PKCS,
                                         CKM_SHA384_RSA_PKCS, CKM_SHA512_RSA_PKCS}) {
        Bytes signature = sign(type, privateKey, m_data);
        // A 1024-bit RSA key gives 1024 / 8 = 128 bytes whichever digest the mechanism uses.
        ASSERT_EQ(signature.size(), 128u) << type;
        EXPECT_CKR(CKR_OK, verify(type, publicKey, m_data, signature)) << type;
        // Flipping one bit keeps the length at 128, so the refusal must come from the signature's
        // content and not from its size.
        signature[5] ^= 1;
        EXPECT_CKR(CKR_SIGNATURE_INVALID, verify(type, publicKey, m_data, signature)) << type;
    }
    // The five bytes of m_data serve as a signature of the wrong length, which has its own result
    // code.
    EXPECT_CKR(CKR_SIGNATURE_LEN_RANGE, verify(CKM_RSA_PKCS, publicKey, m_data, m_data));
}

TEST_F(P11CryptoTest, MultiPartSigningEqualsSinglePartAndShortBuffersKeepTheOperation) {
    const CK_OBJECT_HANDLE privateKey = containerObject(CKO_PRIVATE_KEY, 1);
    const Bytes single = sign(CKM_SHA256_RSA_PKCS, privateKey, m_data);
    CK_MECHANISM mechanism{CKM_SHA256_RSA_PKCS, nullptr, 0};
    ASSERT_CKR(CKR_OK, m_f->C_SignInit(m_session, &mechanism, privateKey));
    // The second init is refused but must not cancel the first one, whose operation the updates
    // below continue.
    EXPECT_CKR(CKR_OPERATION_ACTIVE, m_f->C_SignInit(m_session, &mechanism, privateKey));
    Bytes data = m_data;
    ASSERT_CKR(CKR_OK, m_f->C_SignUpdate(m_session, data.data(), 2));
    // The five bytes go in as 2 + 3, "he" and then "llo", and must hash as if they came in one
    // piece.
    ASSERT_CKR(CKR_OK, m_f->C_SignUpdate(m_session, data.data() + 2, data.size() - 2));
    Bytes signature(single.size());
    // Ten bytes are too few for 128. The refusal writes the needed length back and keeps the
    // operation, so the same call succeeds when repeated with the corrected length.
    CK_ULONG length = 10;
    EXPECT_CKR(CKR_BUFFER_TOO_SMALL, m_f->C_SignFinal(m_session, signature.data(), &length));
    EXPECT_EQ(length, single.size());
    ASSERT_CKR(CKR_OK, m_f->C_SignFinal(m_session, signature.data(), &length));
    // PKCS #1 v1.5 signatures contain no random part, so the same key and data give identical
    // bytes.
    EXPECT_EQ(signature, single);
    EXPECT_CKR(CKR_OPERATION_NOT_INITIALIZED,
               m_f->C_SignFinal(m_session, signature.data(), &length));
}

TEST_F(P11CryptoTest, EncryptionRoundTrips) {
    CK_MECHANISM mechanism{CKM_RSA_PKCS, nullptr, 0};
    Bytes data = m_data;
    // Key spec 2 is the pair without a certificate, so encryption has to work from the bare public
    // key.
    ASSERT_CKR(CKR_OK,
               m_f->C_EncryptInit(m_session, &mechanism, containerObject(CKO_PUBLIC_KEY, 2)));
    Bytes encrypted(128);
    CK_ULONG length = encrypted.size();
    ASSERT_CKR(CKR_OK,
               m_f->C_Encrypt(m_session, data.data(), data.size(), encrypted.data(), &length));
    ASSERT_CKR(CKR_OK,
               m_f->C_DecryptInit(m_session, &mechanism, containerObject(CKO_PRIVATE_KEY, 2)));
    Bytes decrypted(128);
    // The length is capacity on input and size on output: 128 goes in and 5 should come back,
    // which then trims the buffer.
    length = decrypted.size();
    ASSERT_CKR(CKR_OK, m_f->C_Decrypt(m_session, encrypted.data(), encrypted.size(),
                                      decrypted.data(), &length));
    decrypted.resize(length);
    EXPECT_EQ(decrypted, m_data);
}

TEST_F(P11CryptoTest, KeysAreCheckedBeforeUse) {
    CK_MECHANISM mechanism{CKM_RSA_PKCS, nullptr, 0};
    EXPECT_CKR(CKR_KEY_HANDLE_INVALID, m_f->C_SignInit(m_session, &mechanism, 9999));
    EXPECT_CKR(CKR_KEY_TYPE_INCONSISTENT,
               m_f->C_SignInit(m_session, &mechanism, containerObject(CKO_PUBLIC_KEY, 1)));
    EXPECT_CKR(CKR_ARGUMENTS_BAD,
               m_f->C_SignInit(m_session, nullptr, containerObject(CKO_PRIVATE_KEY, 1)));
    // The vendor session-key mechanisms are not offered.
    CK_MECHANISM vendor{0x80110002, nullptr, 0};
    // The key is a valid one, so the mechanism is the only reason left to refuse.
    EXPECT_CKR(CKR_MECHANISM_INVALID,
               m_f->C_EncryptInit(m_session, &vendor, containerObject(CKO_PUBLIC_KEY, 1)));
    CK_MECHANISM generate{0x80110000, nullptr, 0};
    CK_OBJECT_HANDLE key = 0;
    // A null template with a count of 0 passes as an empty one, so the mechanism gets judged. With
    // a count of 1 the same null pointer is an argument error.
    EXPECT_CKR(CKR_MECHANISM_INVALID, m_f->C_GenerateKey(m_session, &generate, nullptr, 0, &key));
    // The arguments are checked before the mechanism.
    EXPECT_CKR(CKR_ARGUMENTS_BAD, m_f->C_GenerateKey(m_session, &generate, nullptr, 1, &key));
    EXPECT_CKR(CKR_ARGUMENTS_BAD, m_f->C_GenerateKey(m_session, &generate, nullptr, 0, nullptr));

    ASSERT_CKR(CKR_OK, m_f->C_Logout(m_session));
    // The private key must still be found after the logout, as containerObject expects one match.
    // What needs the login is using it.
    EXPECT_CKR(CKR_USER_NOT_LOGGED_IN,
               m_f->C_SignInit(m_session, &mechanism, containerObject(CKO_PRIVATE_KEY, 1)));
}

TEST_F(P11CryptoTest, GeneratedKeyPairSignsAndKeepsItsSecret) {
    CK_MECHANISM mechanism{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    CK_BBOOL yes = CK_TRUE;
    uint32_t bits = 1024;  // as a 4-byte value, the way the wrapper passes it
    std::string name = "gen";
    CK_BYTE keySpec = 1;
    // The entries point at the locals above instead of holding copies, so those must live until
    // C_GenerateKeyPair returns.
    CK_ATTRIBUTE publicTempl[] = {attr(CKA_TOKEN, yes),
                                  {CKA_MODULUS_BITS, &bits, sizeof bits},
                                  attrBytes(0x80000004, name),
                                  attr(0x80000003, keySpec)};
    CK_ATTRIBUTE privateTempl[] = {attr(CKA_TOKEN, yes), attr(CKA_SIGN, yes),
                                   attrBytes(0x80000004, name), attr(0x80000003, keySpec)};
    CK_OBJECT_HANDLE publicKey = 0;
    CK_OBJECT_HANDLE privateKey = 0;
    ASSERT_CKR(CKR_OK, m_f->C_GenerateKeyPair(m_session, &mechanism, publicTempl, 4, privateTempl,
                                              4, &publicKey, &privateKey));
    // Both halves of an RSA pair carry the same modulus, which shows that the two handles belong
    // together.
    EXPECT_EQ(attribute(publicKey, CKA_MODULUS), attribute(privateKey, CKA_MODULUS));
    const Bytes signature = sign(CKM_SHA256_RSA_PKCS, privateKey, m_data);
    EXPECT_CKR(CKR_OK, verify(CKM_SHA256_RSA_PKCS, publicKey, m_data, signature));
    // With a null pValue this only asks for the length, and even that is refused for the secret
    // exponent while the user is logged in.
    CK_ATTRIBUTE secret{CKA_PRIVATE_EXPONENT, nullptr, 0};
    EXPECT_CKR(CKR_ATTRIBUTE_SENSITIVE,
               m_f->C_GetAttributeValue(m_session, privateKey, &secret, 1));
}

}  // namespace
}  // namespace ukeysim::testing
