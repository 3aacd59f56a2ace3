#include "sim/p11/P11Mechanism.h"

#include <algorithm>
#include <array>

#include "sim/p11/P11KeyMaterial.h"

namespace ukeysim::p11 {

namespace {

using Family = P11Mechanism::Family;

constexpr CK_FLAGS kSignFlags = CKF_HW | CKF_SIGN | CKF_VERIFY;
// Curves over prime fields, named by their OID, points uncompressed.
constexpr CK_FLAGS kEcFlags = kSignFlags | CKF_EC_F_P | CKF_EC_NAMEDCURVE | CKF_EC_UNCOMPRESS;
constexpr CK_ULONG kMinEcBits = 256;
constexpr CK_ULONG kMaxEcBits = 384;

constexpr std::array<P11Mechanism, 13> kMechanisms{{
    {CKM_RSA_PKCS_KEY_PAIR_GEN, Family::RsaKeyPairGen, nullptr, CKF_HW | CKF_GENERATE_KEY_PAIR},
    {CKM_RSA_PKCS, Family::RsaPkcs1, nullptr, kSignFlags | CKF_ENCRYPT | CKF_DECRYPT},
    {CKM_SHA1_RSA_PKCS, Family::RsaPkcs1, "SHA1", kSignFlags},
    {CKM_SHA256_RSA_PKCS, Family::RsaPkcs1, "SHA256", kSignFlags},
    {CKM_SHA384_RSA_PKCS, Family::RsaPkcs1, "SHA384", kSignFlags},
    {CKM_SHA512_RSA_PKCS, Family::RsaPkcs1, "SHA512", kSignFlags},
    {CKM_RSA_PKCS_PSS, Family::RsaPss, nullptr, kSignFlags},
    {CKM_SHA256_RSA_PKCS_PSS, Family::RsaPss, "SHA256", kSignFlags},
    {CKM_SHA384_RSA_PKCS_PSS, Family::RsaPss, "SHA384", kSignFlags},
    {CKM_SHA512_RSA_PKCS_PSS, Family::RsaPss, "SHA512", kSignFlags},
    {CKM_ECDSA, Family::Ecdsa, nullptr, kEcFlags},
    {CKM_ECDSA_SHA256, Family::Ecdsa, "SHA256", kEcFlags},
    {CKM_ECDSA_SHA384, Family::Ecdsa, "SHA384", kEcFlags},
}};

}  // namespace

const P11Mechanism* P11Mechanism::find(CK_MECHANISM_TYPE type) {
    const auto it = std::find_if(kMechanisms.begin(), kMechanisms.end(),
                                 [type](const P11Mechanism& entry) { return entry.type == type; });
    return it == kMechanisms.end() ? nullptr : &*it;
}

std::span<const P11Mechanism> P11Mechanism::all() {
    return kMechanisms;
}

const EVP_MD* P11Mechanism::digest() const {
    return digestName == nullptr ? nullptr : EVP_get_digestbyname(digestName);
}

CK_ULONG P11Mechanism::minKeyBits() const {
    return isRsa() ? P11KeyMaterial::kMinRsaBits : kMinEcBits;
}

CK_ULONG P11Mechanism::maxKeyBits() const {
    return isRsa() ? P11KeyMaterial::kMaxRsaBits : kMaxEcBits;
}

}  // namespace ukeysim::p11
