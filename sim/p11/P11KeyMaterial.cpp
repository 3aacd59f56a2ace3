#include "sim/p11/P11KeyMaterial.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>

#include <memory>

#include "contract/Pkcs11.h"

namespace ukeysim::p11 {

namespace {

struct BnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
struct ParamBldFree {
    void operator()(OSSL_PARAM_BLD* bld) const { OSSL_PARAM_BLD_free(bld); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

// Reads the bytes as an unsigned big-endian number, so 01 00 01 becomes 65537. Empty input gives
// zero, not null.
BnPtr bignum(const Bytes& bytes) {
    return BnPtr(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// A key of that type from the parameters built so far.
EvpPkeyPtr fromParams(OSSL_PARAM_BLD* bld, const char* type, int selection) {
    std::unique_ptr<OSSL_PARAM, ParamFree> built(OSSL_PARAM_BLD_to_param(bld));
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* key = nullptr;
    if (!built || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, selection, built.get()) != 1) {
        return nullptr;
    }
    return EvpPkeyPtr(key);
}

// Builds an RSA key from (OpenSSL parameter name, attribute) pairs; all must be present.
EvpPkeyPtr rsaFromParts(const AttributeMap& attributes,
                        std::initializer_list<std::pair<const char*, AttributeType>> parts,
                        int selection) {
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
    std::vector<BnPtr> numbers;
    for (const auto& [name, type] : parts) {
        const auto it = attributes.find(type);
        if (it == attributes.end() || it->second.empty()) {
            return nullptr;
        }
        numbers.push_back(bignum(it->second));
        if (!numbers.back() || OSSL_PARAM_BLD_push_BN(bld.get(), name, numbers.back().get()) != 1) {
            return nullptr;
        }
    }
    return fromParams(bld.get(), "RSA", selection);
}

}  // namespace

EvpPkeyPtr P11KeyMaterial::publicOf(const KeyObject& object) {
    if (object.getULong(CKA_KEY_TYPE) == CKK_EC) {
        return ecPublicOf(object);
    }
    return rsaFromParts(
        object.attributes(),
        {{OSSL_PKEY_PARAM_RSA_N, CKA_MODULUS}, {OSSL_PKEY_PARAM_RSA_E, CKA_PUBLIC_EXPONENT}},
        EVP_PKEY_PUBLIC_KEY);
}

EvpPkeyPtr P11KeyMaterial::ecPublicOf(const KeyObject& object) {
    const Bytes* params = object.get(CKA_EC_PARAMS);
    const Bytes* point = object.get(CKA_EC_POINT);
    if (params == nullptr || point == nullptr) {
        return nullptr;
    }
    const unsigned char* cursor = params->data();
    ASN1_OBJECT* oid = d2i_ASN1_OBJECT(nullptr, &cursor, static_cast<long>(params->size()));
    const int curve = oid != nullptr ? OBJ_obj2nid(oid) : NID_undef;
    ASN1_OBJECT_free(oid);
    // SM2 keys sign SM2 only; the other curves the module offers mechanisms for.
    if (curve != NID_X9_62_prime256v1 && curve != NID_secp384r1) {
        return nullptr;
    }
    const Bytes encoded = pointOf(*point);
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
    if (!bld ||
        OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, OBJ_nid2sn(curve),
                                        0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded.data(),
                                         encoded.size()) != 1) {
        return nullptr;
    }
    return fromParams(bld.get(), "EC", EVP_PKEY_PUBLIC_KEY);
}

Bytes P11KeyMaterial::pointOf(const Bytes& ecPoint) {
    // CKA_EC_POINT is the DER OCTET STRING around the point; a bare point is taken too.
    const unsigned char* cursor = ecPoint.data();
    ASN1_OCTET_STRING* octets =
        d2i_ASN1_OCTET_STRING(nullptr, &cursor, static_cast<long>(ecPoint.size()));
    if (octets == nullptr || cursor != ecPoint.data() + ecPoint.size()) {
        ASN1_OCTET_STRING_free(octets);
        return ecPoint;
    }
    const unsigned char* content = ASN1_STRING_get0_data(octets);
    Bytes point(content, content + ASN1_STRING_length(octets));
    ASN1_OCTET_STRING_free(octets);
    return point;
}

EvpPkeyPtr P11KeyMaterial::privateOf(const KeyObject& object) {
    return ContainerLayout::privateKeyOf(object);
}

EvpPkeyPtr P11KeyMaterial::rsaFromComponents(const AttributeMap& attributes) {
    return rsaFromParts(attributes,
                        {{OSSL_PKEY_PARAM_RSA_N, CKA_MODULUS},
                         {OSSL_PKEY_PARAM_RSA_E, CKA_PUBLIC_EXPONENT},
                         {OSSL_PKEY_PARAM_RSA_D, CKA_PRIVATE_EXPONENT},
                         {OSSL_PKEY_PARAM_RSA_FACTOR1, CKA_PRIME_1},
                         {OSSL_PKEY_PARAM_RSA_FACTOR2, CKA_PRIME_2},
                         {OSSL_PKEY_PARAM_RSA_EXPONENT1, CKA_EXPONENT_1},
                         {OSSL_PKEY_PARAM_RSA_EXPONENT2, CKA_EXPONENT_2},
                         {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, CKA_COEFFICIENT}},
                        EVP_PKEY_KEYPAIR);
}

// 65537 (17 bits, odd) and 3 pass; 1 and 4 are refused. Empty input becomes zero, which is even,
// and so is refused too.
bool P11KeyMaterial::isUsableExponent(const Bytes& publicExponent) {
    const BnPtr exponent = bignum(publicExponent);
    return exponent && BN_num_bits(exponent.get()) <= kMaxExponentBits &&
           BN_is_odd(exponent.get()) && !BN_is_one(exponent.get());
}

EvpPkeyPtr P11KeyMaterial::generateRsa(unsigned long bits, const Bytes& publicExponent) {
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    const BnPtr exponent = bignum(publicExponent);
    EVP_PKEY* key = nullptr;
    if (!ctx || !exponent || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits)) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) != 1 ||
        EVP_PKEY_keygen(ctx.get(), &key) != 1) {
        return nullptr;
    }
    return EvpPkeyPtr(key);
}

Bytes P11KeyMaterial::bignumOf(EVP_PKEY* key, const char* name) {
    BIGNUM* raw = nullptr;
    // With raw null, OpenSSL allocates the number, and the BnPtr below takes over freeing it.
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) {
        return {};
    }
    const BnPtr number(raw);
    // Sized to the value without leading zeros: 65537 takes 3 bytes. A caller that needs a fixed
    // width must pad the result itself.
    Bytes out(static_cast<size_t>(BN_num_bytes(number.get())));
    BN_bn2bin(number.get(), out.data());
    return out;
}

Bytes P11KeyMaterial::pkcs8Of(EVP_PKEY* key) {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    if (info == nullptr) {
        return {};
    }
    // A null der makes OpenSSL allocate the output buffer, which then has to be freed here.
    unsigned char* der = nullptr;
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
    PKCS8_PRIV_KEY_INFO_free(info);
    if (length <= 0) {
        return {};
    }
    Bytes out(der, der + length);
    // Wipes the temporary encoding before freeing it, since it holds the private key in plain
    // form. The returned copy is the caller's to protect.
    OPENSSL_clear_free(der, static_cast<size_t>(length));
    return out;
}

}  // namespace ukeysim::p11
