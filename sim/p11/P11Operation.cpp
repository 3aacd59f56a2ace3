#include "sim/p11/P11Operation.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

#include "sim/p11/P11Error.h"

namespace ukeysim::p11 {

namespace {

constexpr size_t kPkcs1Overhead = 11;

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// A context for one raw key operation, set up by init and padded with PKCS#1 v1.5.
EvpPkeyCtxPtr pkcs1Context(EVP_PKEY* key, int (*init)(EVP_PKEY_CTX*)) {
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx || init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        throw P11Error(CKR_FUNCTION_FAILED);
    }
    return ctx;
}

}  // namespace

bool P11Operation::isSupported(Kind kind, CK_MECHANISM_TYPE mechanism) {
    switch (mechanism) {
        case CKM_RSA_PKCS:
            return true;
        case CKM_SHA1_RSA_PKCS:
        case CKM_SHA256_RSA_PKCS:
        case CKM_SHA384_RSA_PKCS:
        case CKM_SHA512_RSA_PKCS:
            return kind == Kind::Sign || kind == Kind::Verify;
        default:
            return false;
    }
}

P11Operation::P11Operation(Kind kind, CK_MECHANISM_TYPE mechanism, EvpPkeyPtr key)
    : m_kind(kind), m_mechanism(mechanism), m_key(std::move(key)) {
    if (!isSupported(kind, mechanism)) {
        throw P11Error(CKR_MECHANISM_INVALID);
    }
    if (!m_key || !EVP_PKEY_is_a(m_key.get(), "RSA")) {
        throw P11Error(CKR_KEY_TYPE_INCONSISTENT);
    }
}

void P11Operation::update(const uint8_t* data, size_t length) {
    m_input.insert(m_input.end(), data, data + length);
}

const EVP_MD* P11Operation::digest() const {
    switch (m_mechanism) {
        case CKM_SHA1_RSA_PKCS:
            return EVP_sha1();
        case CKM_SHA256_RSA_PKCS:
            return EVP_sha256();
        case CKM_SHA384_RSA_PKCS:
            return EVP_sha384();
        case CKM_SHA512_RSA_PKCS:
            return EVP_sha512();
        default:
            return nullptr;
    }
}

size_t P11Operation::modulusBytes() const {
    return static_cast<size_t>(EVP_PKEY_get_size(m_key.get()));
}

Bytes P11Operation::inputWith(std::span<const uint8_t> last) const {
    Bytes input = m_input;
    input.insert(input.end(), last.begin(), last.end());
    return input;
}

Bytes P11Operation::compute(std::span<const uint8_t> last) const {
    const Bytes input = inputWith(last);
    switch (m_kind) {
        case Kind::Sign:
            return sign(input);
        case Kind::Encrypt:
            return encrypt(input);
        case Kind::Decrypt:
            return decrypt(input);
        case Kind::Verify:
            break;
    }
    throw P11Error(CKR_OPERATION_NOT_INITIALIZED);
}

Bytes P11Operation::sign(const Bytes& input) const {
    Bytes signature(modulusBytes());
    size_t length = signature.size();
    if (digest() == nullptr) {
        if (input.size() + kPkcs1Overhead > modulusBytes()) {
            throw P11Error(CKR_DATA_LEN_RANGE);
        }
        const EvpPkeyCtxPtr ctx = pkcs1Context(m_key.get(), EVP_PKEY_sign_init);
        if (EVP_PKEY_sign(ctx.get(), signature.data(), &length, input.data(), input.size()) != 1) {
            throw P11Error(CKR_FUNCTION_FAILED);
        }
    } else {
        const MdCtxPtr ctx(EVP_MD_CTX_new());
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, digest(), nullptr, m_key.get()) != 1 ||
            EVP_DigestSign(ctx.get(), signature.data(), &length, input.data(), input.size()) != 1) {
            throw P11Error(CKR_FUNCTION_FAILED);
        }
    }
    signature.resize(length);
    return signature;
}

CK_RV P11Operation::verify(std::span<const uint8_t> last,
                           std::span<const uint8_t> signature) const {
    const Bytes input = inputWith(last);
    if (signature.size() != modulusBytes()) {
        return CKR_SIGNATURE_LEN_RANGE;
    }
    int verdict = 0;
    if (digest() == nullptr) {
        const EvpPkeyCtxPtr ctx = pkcs1Context(m_key.get(), EVP_PKEY_verify_init);
        verdict = EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), input.data(),
                                  input.size());
    } else {
        const MdCtxPtr ctx(EVP_MD_CTX_new());
        if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, digest(), nullptr, m_key.get()) != 1) {
            throw P11Error(CKR_FUNCTION_FAILED);
        }
        verdict = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), input.data(),
                                   input.size());
    }
    return verdict == 1 ? CKR_OK : CKR_SIGNATURE_INVALID;
}

Bytes P11Operation::encrypt(const Bytes& input) const {
    if (input.size() + kPkcs1Overhead > modulusBytes()) {
        throw P11Error(CKR_DATA_LEN_RANGE);
    }
    const EvpPkeyCtxPtr ctx = pkcs1Context(m_key.get(), EVP_PKEY_encrypt_init);
    Bytes out(modulusBytes());
    size_t length = out.size();
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &length, input.data(), input.size()) != 1) {
        throw P11Error(CKR_FUNCTION_FAILED);
    }
    out.resize(length);
    return out;
}

Bytes P11Operation::decrypt(const Bytes& input) const {
    if (input.size() != modulusBytes()) {
        throw P11Error(CKR_ENCRYPTED_DATA_LEN_RANGE);
    }
    const EvpPkeyCtxPtr ctx = pkcs1Context(m_key.get(), EVP_PKEY_decrypt_init);
    Bytes out(modulusBytes());
    size_t length = out.size();
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &length, input.data(), input.size()) != 1) {
        throw P11Error(CKR_ENCRYPTED_DATA_INVALID);
    }
    out.resize(length);
    return out;
}

}  // namespace ukeysim::p11
