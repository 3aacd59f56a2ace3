#include "sim/p11/P11Signer.h"

#include <openssl/ec.h>
#include <openssl/rsa.h>

#include <memory>

#include "sim/p11/P11Error.h"

namespace ukeysim::p11 {

namespace {

struct EcdsaSigFree {
    void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};
using EcdsaSigPtr = std::unique_ptr<ECDSA_SIG, EcdsaSigFree>;

[[noreturn]] void failed() {
    throw P11Error(CKR_FUNCTION_FAILED);
}

// DER ECDSA-Sig-Value to r||s of width bytes each.
Bytes ecdsaToRaw(const Bytes& der, size_t width) {
    const unsigned char* cursor = der.data();
    const EcdsaSigPtr sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())));
    if (!sig) {
        failed();
    }
    Bytes raw(2 * width);
    if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw.data(), static_cast<int>(width)) < 0 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw.data() + width, static_cast<int>(width)) <
            0) {
        failed();
    }
    return raw;
}

// r||s to DER; empty when it cannot be encoded.
Bytes ecdsaToDer(std::span<const uint8_t> raw) {
    const auto half = static_cast<int>(raw.size() / 2);
    EcdsaSigPtr sig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(raw.data(), half, nullptr);
    BIGNUM* s = BN_bin2bn(raw.data() + half, half, nullptr);
    if (!sig || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return {};
    }
    const int length = i2d_ECDSA_SIG(sig.get(), nullptr);
    Bytes der(length > 0 ? static_cast<size_t>(length) : 0);
    unsigned char* cursor = der.data();
    if (length <= 0 || i2d_ECDSA_SIG(sig.get(), &cursor) != length) {
        return {};
    }
    return der;
}

}  // namespace

P11Signer::P11Signer(const P11Mechanism& mechanism, const CK_MECHANISM& given, EvpPkeyPtr key)
    : m_mechanism(mechanism), m_key(std::move(key)) {
    checkKey();
    if (mechanism.family == P11Mechanism::Family::RsaPss) {
        m_pss.emplace(mechanism, given, m_key.get());
    }
}

void P11Signer::checkKey() const {
    // SM2 keys are EC keys of OpenSSL's SM2 type, which signs SM2 only.
    const bool fits = m_key && (m_mechanism.isRsa() ? EVP_PKEY_is_a(m_key.get(), "RSA") == 1
                                                    : EVP_PKEY_is_a(m_key.get(), "EC") == 1 &&
                                                          !ContainerLayout::isSm2(m_key.get()));
    if (!fits) {
        throw P11Error(CKR_KEY_TYPE_INCONSISTENT);
    }
    const auto bits = static_cast<CK_ULONG>(EVP_PKEY_get_bits(m_key.get()));
    if (bits < m_mechanism.minKeyBits() || bits > m_mechanism.maxKeyBits()) {
        throw P11Error(CKR_KEY_SIZE_RANGE);
    }
}

size_t P11Signer::signatureBytes() const {
    if (m_mechanism.isRsa()) {
        return static_cast<size_t>(EVP_PKEY_get_size(m_key.get()));
    }
    return 2 * ((static_cast<size_t>(EVP_PKEY_get_bits(m_key.get())) + 7) / 8);
}

void P11Signer::checkRawInput(const Bytes& input) const {
    if (m_mechanism.digestName != nullptr) {
        return;
    }
    const bool fits = m_pss ? input.size() == m_pss->hashBytes()
                            : !m_mechanism.isRsa() ||
                                  input.size() + P11Mechanism::kPkcs1Overhead <= signatureBytes();
    if (!fits) {
        throw P11Error(CKR_DATA_LEN_RANGE);
    }
}

void P11Signer::configure(EVP_PKEY_CTX* ctx) const {
    if (m_pss) {
        m_pss->apply(ctx);
    } else if (m_mechanism.isRsa() && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1) {
        failed();
    }
}

EvpPkeyCtxPtr P11Signer::rawContext(int (*init)(EVP_PKEY_CTX*)) const {
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, m_key.get(), nullptr));
    if (!ctx || init(ctx.get()) != 1) {
        failed();
    }
    configure(ctx.get());
    return ctx;
}

MdCtxPtr P11Signer::hashingContext(HashingInit init) const {
    MdCtxPtr ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyCtx = nullptr;
    if (!ctx || init(ctx.get(), &keyCtx, m_mechanism.digest(), nullptr, m_key.get()) != 1) {
        failed();
    }
    configure(keyCtx);
    return ctx;
}

Bytes P11Signer::nativeSign(const Bytes& input) const {
    Bytes signature(static_cast<size_t>(EVP_PKEY_get_size(m_key.get())));
    size_t length = signature.size();
    const int signed_ = m_mechanism.digestName == nullptr
                            ? EVP_PKEY_sign(rawContext(EVP_PKEY_sign_init).get(), signature.data(),
                                            &length, input.data(), input.size())
                            : EVP_DigestSign(hashingContext(EVP_DigestSignInit).get(),
                                             signature.data(), &length, input.data(), input.size());
    if (signed_ != 1) {
        failed();
    }
    signature.resize(length);
    return signature;
}

bool P11Signer::nativeVerify(const Bytes& input, const Bytes& signature) const {
    if (m_mechanism.digestName == nullptr) {
        return EVP_PKEY_verify(rawContext(EVP_PKEY_verify_init).get(), signature.data(),
                               signature.size(), input.data(), input.size()) == 1;
    }
    return EVP_DigestVerify(hashingContext(EVP_DigestVerifyInit).get(), signature.data(),
                            signature.size(), input.data(), input.size()) == 1;
}

Bytes P11Signer::sign(const Bytes& input) const {
    checkRawInput(input);
    const Bytes signature = nativeSign(input);
    return m_mechanism.isRsa() ? signature : ecdsaToRaw(signature, signatureBytes() / 2);
}

CK_RV P11Signer::verify(const Bytes& input, std::span<const uint8_t> signature) const {
    if (signature.size() != signatureBytes()) {
        return CKR_SIGNATURE_LEN_RANGE;
    }
    checkRawInput(input);
    const Bytes native =
        m_mechanism.isRsa() ? Bytes(signature.begin(), signature.end()) : ecdsaToDer(signature);
    return !native.empty() && nativeVerify(input, native) ? CKR_OK : CKR_SIGNATURE_INVALID;
}

}  // namespace ukeysim::p11
