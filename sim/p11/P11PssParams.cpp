#include "sim/p11/P11PssParams.h"

#include <openssl/rsa.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "sim/p11/P11Error.h"

namespace ukeysim::p11 {

namespace {

struct PssHash {
    CK_MECHANISM_TYPE hashAlg;
    CK_RSA_PKCS_MGF_TYPE mgf;
    const char* digestName;
};

constexpr std::array<PssHash, 3> kHashes{{
    {CKM_SHA256, CKG_MGF1_SHA256, "SHA256"},
    {CKM_SHA384, CKG_MGF1_SHA384, "SHA384"},
    {CKM_SHA512, CKG_MGF1_SHA512, "SHA512"},
}};

[[noreturn]] void invalid() {
    throw P11Error(CKR_MECHANISM_PARAM_INVALID);
}

}  // namespace

P11PssParams::P11PssParams(const P11Mechanism& mechanism, const CK_MECHANISM& given,
                           EVP_PKEY* key) {
    if (given.pParameter == nullptr || given.ulParameterLen != sizeof(CK_RSA_PKCS_PSS_PARAMS)) {
        invalid();
    }
    const auto& params = *static_cast<const CK_RSA_PKCS_PSS_PARAMS*>(given.pParameter);
    const auto hash = std::find_if(kHashes.begin(), kHashes.end(), [&](const PssHash& entry) {
        return entry.hashAlg == params.hashAlg;
    });
    if (hash == kHashes.end() || hash->mgf != params.mgf ||
        (mechanism.digestName != nullptr &&
         std::string_view(mechanism.digestName) != hash->digestName)) {
        invalid();
    }
    m_hash = EVP_get_digestbyname(hash->digestName);
    // The encoded message is one bit shorter than the modulus; it holds the hash, the salt
    // and two bytes of framing.
    const int bits = key != nullptr ? EVP_PKEY_get_bits(key) : 0;
    const auto encodedBytes = static_cast<CK_ULONG>((bits - 1 + 7) / 8);
    const CK_ULONG framing = hashBytes() + 2;
    if (m_hash == nullptr || bits <= 0 || encodedBytes < framing ||
        params.sLen > encodedBytes - framing) {
        invalid();
    }
    m_saltLength = static_cast<int>(params.sLen);
}

void P11PssParams::apply(EVP_PKEY_CTX* ctx) const {
    if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx, m_hash) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, m_hash) != 1 ||
        EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, m_saltLength) != 1) {
        throw P11Error(CKR_FUNCTION_FAILED);
    }
}

}  // namespace ukeysim::p11
