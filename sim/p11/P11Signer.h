// Signs and verifies for one mechanism with one key: RSA PKCS#1 v1.5 and PSS, raw or with
// the mechanism's hash, and ECDSA, whose signatures leave the module as r||s, each as wide
// as the curve's order.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "contract/Pkcs11.h"
#include "sim/p11/P11Mechanism.h"
#include "sim/p11/P11PssParams.h"
#include "sim/store/ContainerLayout.h"

namespace ukeysim::p11 {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

class P11Signer {
public:
    // Throws CKR_KEY_TYPE_INCONSISTENT, CKR_KEY_SIZE_RANGE or CKR_MECHANISM_PARAM_INVALID.
    P11Signer(const P11Mechanism& mechanism, const CK_MECHANISM& given, EvpPkeyPtr key);

    // Throws P11Error (CKR_DATA_LEN_RANGE for raw input of the wrong size).
    Bytes sign(const Bytes& input) const;
    // CKR_OK, CKR_SIGNATURE_INVALID, CKR_SIGNATURE_LEN_RANGE or CKR_DATA_LEN_RANGE.
    CK_RV verify(const Bytes& input, std::span<const uint8_t> signature) const;

private:
    void checkKey() const;
    void checkRawInput(const Bytes& input) const;
    // Padding and PSS parameters on a context OpenSSL made for the key.
    void configure(EVP_PKEY_CTX* ctx) const;
    size_t signatureBytes() const;
    // Contexts for the raw mechanisms and for those that hash, set up for this mechanism.
    EvpPkeyCtxPtr rawContext(int (*init)(EVP_PKEY_CTX*)) const;
    using HashingInit = int (*)(EVP_MD_CTX*, EVP_PKEY_CTX**, const EVP_MD*, ENGINE*, EVP_PKEY*);
    MdCtxPtr hashingContext(HashingInit init) const;
    // The signature as OpenSSL makes and reads it (DER for ECDSA).
    Bytes nativeSign(const Bytes& input) const;
    bool nativeVerify(const Bytes& input, const Bytes& signature) const;

    const P11Mechanism& m_mechanism;
    EvpPkeyPtr m_key;
    std::optional<P11PssParams> m_pss;
};

}  // namespace ukeysim::p11
