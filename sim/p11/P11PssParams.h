// The parameters of an RSA-PSS mechanism (CK_RSA_PKCS_PSS_PARAMS), checked against the
// mechanism and the key: SHA-256, SHA-384 or SHA-512, MGF1 with that same hash, the hash the
// mechanism applies itself where it does, and a salt that fits the key's modulus.
#pragma once

#include <openssl/evp.h>

#include "contract/Pkcs11.h"
#include "sim/p11/P11Mechanism.h"

namespace ukeysim::p11 {

class P11PssParams {
public:
    // Throws CKR_MECHANISM_PARAM_INVALID.
    P11PssParams(const P11Mechanism& mechanism, const CK_MECHANISM& given, EVP_PKEY* key);

    const EVP_MD* hash() const { return m_hash; }
    size_t hashBytes() const { return static_cast<size_t>(EVP_MD_get_size(m_hash)); }
    // PSS padding, MGF1 and salt length on a signing or verifying context; throws
    // CKR_FUNCTION_FAILED.
    void apply(EVP_PKEY_CTX* ctx) const;

private:
    const EVP_MD* m_hash = nullptr;
    int m_saltLength = 0;
};

}  // namespace ukeysim::p11
