// OpenSSL keys behind key objects: the public RSA key of CKA_MODULUS / CKA_PUBLIC_EXPONENT,
// the public EC key of CKA_EC_PARAMS / CKA_EC_POINT (P-256 and P-384),
// the private key held inside the object, and new RSA keys for generation and import.
#pragma once

#include <string_view>

#include "sim/store/ContainerLayout.h"
#include "sim/store/KeyObject.h"

namespace ukeysim::p11 {

class P11KeyMaterial {
public:
    // RSA key sizes the module generates and offers its mechanisms for.
    static constexpr unsigned long kMinRsaBits = 1024;
    static constexpr unsigned long kMaxRsaBits = 4096;

    // Null when the object holds no RSA public values, nor an EC point on P-256 or P-384.
    static EvpPkeyPtr publicOf(const KeyObject& object);
    // Null when the object holds no private key.
    static EvpPkeyPtr privateOf(const KeyObject& object);
    // From the eight RSA components of an import template; null when they do not form a key.
    static EvpPkeyPtr rsaFromComponents(const AttributeMap& attributes);
    // Odd, at least 3 and at most kMaxExponentBits: others make key generation fail or crawl.
    static constexpr int kMaxExponentBits = 256;
    static bool isUsableExponent(const Bytes& publicExponent);
    // Null when OpenSSL refuses the size or exponent.
    static EvpPkeyPtr generateRsa(unsigned long bits, const Bytes& publicExponent);

    // The point inside a CKA_EC_POINT value.
    static Bytes pointOf(const Bytes& ecPoint);

    // Unsigned big-endian value of a numeric key parameter (OSSL_PKEY_PARAM_RSA_*).
    static Bytes bignumOf(EVP_PKEY* key, const char* name);
    // PKCS#8 DER, the form private keys are kept in.
    static Bytes pkcs8Of(EVP_PKEY* key);

private:
    static EvpPkeyPtr ecPublicOf(const KeyObject& object);
};

}  // namespace ukeysim::p11
