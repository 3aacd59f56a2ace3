// The mechanisms the module offers, with what each does, its digest and its key sizes: one
// table for C_GetMechanismList, C_GetMechanismInfo and the operations.
#pragma once

#include <openssl/evp.h>

#include <span>

#include "contract/Pkcs11.h"

namespace ukeysim::p11 {

struct P11Mechanism {
    enum class Family { RsaKeyPairGen, RsaPkcs1, RsaPss, Ecdsa };
    // Bytes of the modulus that PKCS#1 v1.5 padding takes.
    static constexpr size_t kPkcs1Overhead = 11;

    CK_MECHANISM_TYPE type;
    Family family;
    // Hash applied by the mechanism itself; null when the caller hands in the input as is.
    const char* digestName;
    CK_FLAGS flags;

    // Null for a mechanism the module does not offer.
    static const P11Mechanism* find(CK_MECHANISM_TYPE type);
    static std::span<const P11Mechanism> all();

    // Null for the raw mechanisms.
    const EVP_MD* digest() const;
    bool isRsa() const { return family != Family::Ecdsa; }
    // Key sizes in bits: the RSA modulus, the EC curve's order.
    CK_ULONG minKeyBits() const;
    CK_ULONG maxKeyBits() const;
};

}  // namespace ukeysim::p11
