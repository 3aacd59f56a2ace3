// The signatures TLS 1.3 asks of a client key: RSA-PSS and ECDSA through the module, checked
// by OpenSSL outside it, and the parameters and keys the module refuses.
#include <openssl/ec.h>
#include <openssl/rsa.h>

#include "tests/sim_p11/P11Fixtures.h"

namespace ukeysim::testing {
namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

CK_RSA_PKCS_PSS_PARAMS pss(CK_MECHANISM_TYPE hash, CK_RSA_PKCS_MGF_TYPE mgf, CK_ULONG salt) {
    return {hash, mgf, salt};
}

Bytes digestOf(const char* name, const Bytes& data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_get_digestbyname(name), nullptr);
    out.resize(length);
    return out;
}

// OpenSSL's verdict on a PSS signature of data by the key.
bool opensslVerifiesPss(EVP_PKEY* key, const char* hash, int salt, const Bytes& data,
                        const Bytes& signature) {
    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyCtx = nullptr;
    const EVP_MD* md = EVP_get_digestbyname(hash);
    return EVP_DigestVerifyInit(ctx.get(), &keyCtx, md, nullptr, key) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(keyCtx, RSA_PKCS1_PSS_PADDING) == 1 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(keyCtx, md) == 1 &&
           EVP_PKEY_CTX_set_rsa_pss_saltlen(keyCtx, salt) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(),
                            data.size()) == 1;
}

// OpenSSL's verdict on an r||s ECDSA signature of data hashed with hash.
bool opensslVerifiesEcdsa(EVP_PKEY* key, const char* hash, const Bytes& data,
                          const Bytes& signature) {
    ECDSA_SIG* sig = ECDSA_SIG_new();
    const auto half = static_cast<int>(signature.size() / 2);
    ECDSA_SIG_set0(sig, BN_bin2bn(signature.data(), half, nullptr),
                   BN_bin2bn(signature.data() + half, half, nullptr));
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    const bool ok =
        EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_get_digestbyname(hash), nullptr, key) == 1 &&
        EVP_DigestVerify(ctx.get(), der, static_cast<size_t>(derLength), data.data(),
                         data.size()) == 1;
    OPENSSL_free(der);
    return ok;
}

class P11TlsSignatureTest : public P11LoggedInTest {
protected:
    CK_OBJECT_HANDLE keyOf(CK_OBJECT_CLASS cls, const std::string& container) {
        const auto found = find({attr(CKA_CLASS, cls), attrBytes(0x80000004, container)});
        EXPECT_EQ(found.size(), 1u) << container;
        return found.empty() ? CK_INVALID_HANDLE : found.front();
    }
    CK_RV signInit(CK_MECHANISM_TYPE type, CK_OBJECT_HANDLE key, void* params = nullptr,
                   CK_ULONG paramsLength = 0) {
        CK_MECHANISM mechanism{type, params, paramsLength};
        return m_f->C_SignInit(m_session, &mechanism, key);
    }
    Bytes signature(Bytes input) {
        Bytes out(1024);
        CK_ULONG length = out.size();
        EXPECT_CKR(CKR_OK, m_f->C_Sign(m_session, input.data(), input.size(), out.data(), &length));
        out.resize(length);
        return out;
    }
    CK_RV verify(CK_MECHANISM mechanism, CK_OBJECT_HANDLE key, Bytes input, Bytes signature) {
        EXPECT_CKR(CKR_OK, m_f->C_VerifyInit(m_session, &mechanism, key));
        return m_f->C_Verify(m_session, input.data(), input.size(), signature.data(),
                             signature.size());
    }

    const Bytes m_data{'t', 'l', 's', ' ', '1', '.', '3'};
};

TEST_F(P11TlsSignatureTest, PssSignaturesVerifyHereAndInOpenSsl) {
    const struct {
        CK_MECHANISM_TYPE mechanism;
        const char* hash;
        CK_RSA_PKCS_PSS_PARAMS params;
    } cases[] = {
        {CKM_RSA_PKCS_PSS, "SHA256", pss(CKM_SHA256, CKG_MGF1_SHA256, 32)},
        {CKM_RSA_PKCS_PSS, "SHA384", pss(CKM_SHA384, CKG_MGF1_SHA384, 0)},
        {CKM_SHA256_RSA_PKCS_PSS, "SHA256", pss(CKM_SHA256, CKG_MGF1_SHA256, 32)},
        {CKM_SHA384_RSA_PKCS_PSS, "SHA384", pss(CKM_SHA384, CKG_MGF1_SHA384, 48)},
        // The longest salt a 1024-bit modulus holds with SHA-512.
        {CKM_SHA512_RSA_PKCS_PSS, "SHA512", pss(CKM_SHA512, CKG_MGF1_SHA512, 62)},
    };
    const CK_OBJECT_HANDLE privateKey = containerObject(CKO_PRIVATE_KEY, 1);
    const CK_OBJECT_HANDLE publicKey = containerObject(CKO_PUBLIC_KEY, 1);
    for (auto c : cases) {
        const bool raw = c.mechanism == CKM_RSA_PKCS_PSS;
        const Bytes input = raw ? digestOf(c.hash, m_data) : m_data;
        ASSERT_CKR(CKR_OK, signInit(c.mechanism, privateKey, &c.params, sizeof c.params));
        Bytes signed_ = signature(input);
        ASSERT_EQ(signed_.size(), 128u) << c.hash;
        EXPECT_TRUE(opensslVerifiesPss(TempStore::rsaKey(), c.hash, static_cast<int>(c.params.sLen),
                                       m_data, signed_))
            << c.mechanism << " " << c.hash;
        const CK_MECHANISM mechanism{c.mechanism, &c.params, sizeof c.params};
        EXPECT_CKR(CKR_OK, verify(mechanism, publicKey, input, signed_)) << c.mechanism;
        signed_[7] ^= 1;
        EXPECT_CKR(CKR_SIGNATURE_INVALID, verify(mechanism, publicKey, input, signed_));
    }
}

TEST_F(P11TlsSignatureTest, PssParametersAreChecked) {
    const CK_OBJECT_HANDLE privateKey = containerObject(CKO_PRIVATE_KEY, 1);
    const struct {
        const char* what;
        CK_MECHANISM_TYPE mechanism;
        CK_RSA_PKCS_PSS_PARAMS params;
        CK_ULONG length;
    } cases[] = {
        {"short record", CKM_RSA_PKCS_PSS, pss(CKM_SHA256, CKG_MGF1_SHA256, 32), 8},
        {"SHA-1", CKM_RSA_PKCS_PSS, pss(CKM_SHA_1, CKG_MGF1_SHA1, 20),
         sizeof(CK_RSA_PKCS_PSS_PARAMS)},
        {"other MGF1 hash", CKM_RSA_PKCS_PSS, pss(CKM_SHA256, CKG_MGF1_SHA384, 32),
         sizeof(CK_RSA_PKCS_PSS_PARAMS)},
        {"hash unlike the mechanism's", CKM_SHA384_RSA_PKCS_PSS,
         pss(CKM_SHA256, CKG_MGF1_SHA256, 32), sizeof(CK_RSA_PKCS_PSS_PARAMS)},
        {"salt too long", CKM_SHA512_RSA_PKCS_PSS, pss(CKM_SHA512, CKG_MGF1_SHA512, 63),
         sizeof(CK_RSA_PKCS_PSS_PARAMS)},
        {"huge salt", CKM_SHA256_RSA_PKCS_PSS, pss(CKM_SHA256, CKG_MGF1_SHA256, ~0ul),
         sizeof(CK_RSA_PKCS_PSS_PARAMS)},
    };
    for (auto c : cases) {
        EXPECT_CKR(CKR_MECHANISM_PARAM_INVALID,
                   signInit(c.mechanism, privateKey, &c.params, c.length))
            << c.what;
    }
    EXPECT_CKR(CKR_MECHANISM_PARAM_INVALID, signInit(CKM_SHA256_RSA_PKCS_PSS, privateKey));
    auto params = pss(CKM_SHA256, CKG_MGF1_SHA256, 32);
    EXPECT_CKR(CKR_MECHANISM_PARAM_INVALID,
               signInit(CKM_SHA256_RSA_PKCS, privateKey, &params, sizeof params));
    // The raw mechanism signs a digest of the parameters' hash only.
    ASSERT_CKR(CKR_OK, signInit(CKM_RSA_PKCS_PSS, privateKey, &params, sizeof params));
    Bytes out(128);
    CK_ULONG length = out.size();
    Bytes input = m_data;
    EXPECT_CKR(CKR_DATA_LEN_RANGE,
               m_f->C_Sign(m_session, input.data(), input.size(), out.data(), &length));
}

TEST_F(P11TlsSignatureTest, EcdsaSignaturesVerifyHereAndInOpenSsl) {
    const struct {
        const char* curve;
        CK_MECHANISM_TYPE mechanism;
        const char* hash;
        size_t signatureBytes;
    } cases[] = {
        {"P-256", CKM_ECDSA, "SHA256", 64},        {"P-256", CKM_ECDSA_SHA256, "SHA256", 64},
        {"P-256", CKM_ECDSA_SHA384, "SHA384", 64}, {"P-384", CKM_ECDSA, "SHA384", 96},
        {"P-384", CKM_ECDSA_SHA384, "SHA384", 96}, {"P-384", CKM_ECDSA_SHA256, "SHA256", 96},
    };
    const EvpPkeyPtr p256 = m_temp.addEcContainer("k1", "P-256", "P-256");
    const EvpPkeyPtr p384 = m_temp.addEcContainer("k1", "P-384", "P-384");
    for (const auto& c : cases) {
        EVP_PKEY* key = std::string(c.curve) == "P-256" ? p256.get() : p384.get();
        const Bytes input = c.mechanism == CKM_ECDSA ? digestOf(c.hash, m_data) : m_data;
        ASSERT_CKR(CKR_OK, signInit(c.mechanism, keyOf(CKO_PRIVATE_KEY, c.curve)));
        Bytes signed_ = signature(input);
        ASSERT_EQ(signed_.size(), c.signatureBytes) << c.curve;
        EXPECT_TRUE(opensslVerifiesEcdsa(key, c.hash, m_data, signed_))
            << c.curve << " " << c.mechanism;
        const CK_MECHANISM mechanism{c.mechanism, nullptr, 0};
        const CK_OBJECT_HANDLE publicKey = keyOf(CKO_PUBLIC_KEY, c.curve);
        EXPECT_CKR(CKR_OK, verify(mechanism, publicKey, input, signed_)) << c.curve;
        signed_[3] ^= 1;
        EXPECT_CKR(CKR_SIGNATURE_INVALID, verify(mechanism, publicKey, input, signed_));
        signed_.pop_back();
        EXPECT_CKR(CKR_SIGNATURE_LEN_RANGE, verify(mechanism, publicKey, input, signed_));
    }
}

TEST_F(P11TlsSignatureTest, MechanismsRefuseKeysOfAnotherKind) {
    m_temp.addEcContainer("k1", "ec", "P-256");
    const CK_OBJECT_HANDLE rsa = containerObject(CKO_PRIVATE_KEY, 1);
    auto params = pss(CKM_SHA256, CKG_MGF1_SHA256, 32);
    EXPECT_CKR(CKR_KEY_TYPE_INCONSISTENT, signInit(CKM_ECDSA_SHA256, rsa));
    EXPECT_CKR(
        CKR_KEY_TYPE_INCONSISTENT,
        signInit(CKM_SHA256_RSA_PKCS_PSS, keyOf(CKO_PRIVATE_KEY, "ec"), &params, sizeof params));
    EXPECT_CKR(CKR_KEY_TYPE_INCONSISTENT,
               signInit(CKM_SHA256_RSA_PKCS, keyOf(CKO_PRIVATE_KEY, "ec")));
    // SM2 keys sign SM2 signatures only, which the module does not offer.
    EXPECT_CKR(CKR_KEY_TYPE_INCONSISTENT, signInit(CKM_ECDSA, keyOf(CKO_PRIVATE_KEY, "s1")));
    CK_MECHANISM ecdsa{CKM_ECDSA, nullptr, 0};
    EXPECT_CKR(CKR_KEY_TYPE_INCONSISTENT,
               m_f->C_VerifyInit(m_session, &ecdsa, keyOf(CKO_PUBLIC_KEY, "s1")));
    // No encryption with EC keys.
    CK_MECHANISM encrypt{CKM_ECDSA, nullptr, 0};
    EXPECT_CKR(CKR_MECHANISM_INVALID,
               m_f->C_EncryptInit(m_session, &encrypt, keyOf(CKO_PUBLIC_KEY, "ec")));
}

}  // namespace
}  // namespace ukeysim::testing
