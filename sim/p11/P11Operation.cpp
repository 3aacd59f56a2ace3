#include "sim/p11/P11Operation.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

#include "sim/p11/P11Error.h"

namespace ukeysim::p11 {

namespace {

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

const P11Mechanism* P11Operation::mechanismFor(Kind kind, CK_MECHANISM_TYPE type) {
    const P11Mechanism* mechanism = P11Mechanism::find(type);
    if (mechanism == nullptr) {
        return nullptr;
    }
    CK_FLAGS needed = CKF_ENCRYPT;
    switch (kind) {
        case Kind::Sign:
            needed = CKF_SIGN;
            break;
        case Kind::Verify:
            needed = CKF_VERIFY;
            break;
        case Kind::Decrypt:
            needed = CKF_DECRYPT;
            break;
        case Kind::Encrypt:
            break;
    }
    return (mechanism->flags & needed) != 0 ? mechanism : nullptr;
}

P11Operation::P11Operation(Kind kind, const CK_MECHANISM& mechanism, EvpPkeyPtr key)
    : m_kind(kind) {
    const P11Mechanism* offered = mechanismFor(kind, mechanism.mechanism);
    if (offered == nullptr) {
        throw P11Error(CKR_MECHANISM_INVALID);
    }
    const bool hasParameter = mechanism.pParameter != nullptr || mechanism.ulParameterLen != 0;
    if (hasParameter && offered->family != P11Mechanism::Family::RsaPss) {
        throw P11Error(CKR_MECHANISM_PARAM_INVALID);
    }
    if (kind == Kind::Sign || kind == Kind::Verify) {
        m_signer.emplace(*offered, mechanism, std::move(key));
        return;
    }
    if (!key || !EVP_PKEY_is_a(key.get(), "RSA")) {
        throw P11Error(CKR_KEY_TYPE_INCONSISTENT);
    }
    m_key = std::move(key);
}

// Only collects; hashing waits for the final call, so memory use grows with the message.
void P11Operation::update(const uint8_t* data, size_t length) {
    m_input.insert(m_input.end(), data, data + length);
}

// For a 2048-bit key this is 256, the length of each signature and ciphertext.
size_t P11Operation::modulusBytes() const {
    return static_cast<size_t>(EVP_PKEY_get_size(m_key.get()));
}

// Works on a copy so that a repeated final call starts from the same input.
Bytes P11Operation::inputWith(std::span<const uint8_t> last) const {
    Bytes input = m_input;
    input.insert(input.end(), last.begin(), last.end());
    return input;
}

Bytes P11Operation::compute(std::span<const uint8_t> last) const {
    const Bytes input = inputWith(last);
    switch (m_kind) {
        case Kind::Sign:
            return m_signer->sign(input);
        case Kind::Encrypt:
            return encrypt(input);
        case Kind::Decrypt:
            return decrypt(input);
        case Kind::Verify:
            break;
    }
    throw P11Error(CKR_OPERATION_NOT_INITIALIZED);
}

CK_RV P11Operation::verify(std::span<const uint8_t> last,
                           std::span<const uint8_t> signature) const {
    if (m_kind != Kind::Verify) {
        throw P11Error(CKR_OPERATION_NOT_INITIALIZED);
    }
    return m_signer->verify(inputWith(last), signature);
}

Bytes P11Operation::encrypt(const Bytes& input) const {
    if (input.size() + P11Mechanism::kPkcs1Overhead > modulusBytes()) {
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
