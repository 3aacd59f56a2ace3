// Lays out containers on a virtual key as the tool expects to find them: a CKO_DATA name
// marker, a key pair and a certificate per key spec, all carrying the container name
// (0x80000004), the key spec (0x80000003) and CKA_ID = name.
//
// Private keys keep their material only in KeyObject::kInternalPkcs8; CKA_EC_POINT of a
// private key is the raw point 04||X||Y, of a public key the DER OCTET STRING around it.
// SM2 keys are CKK_EC with CKA_EC_PARAMS = OID 1.2.156.10197.1.301, EC keys on P-256 and
// P-384 CKK_EC with their curve's OID.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "sim/store/KeyObject.h"
#include "sim/store/VirtualKey.h"

namespace ukeysim {

struct EvpPkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;
struct EvpPkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, EvpPkeyCtxFree>;

class ContainerLayout {
public:
    // CKA_VALUE of a name marker: "mivra-names" and its NUL, 12 bytes.
    static Bytes nameMarkerValue();

    // Template that finds the objects of one class in a container.
    static AttributeMap containerTemplate(unsigned long objectClass, std::string_view name,
                                          uint8_t keySpec);

    // Attributes of new objects. The key must be RSA, SM2 or EC on P-256 or P-384 (else
    // StoreError(BadInput)).
    // vendorByte goes to 0x80000002; 0x80000006 holds the key size in bits.
    static AttributeMap nameMarkerAttributes(std::string_view name, uint8_t keySpec);
    static AttributeMap privateKeyAttributes(std::string_view name, uint8_t keySpec, EVP_PKEY* key,
                                             uint8_t vendorByte);
    static AttributeMap publicKeyAttributes(std::string_view name, uint8_t keySpec, EVP_PKEY* key);
    // Certificates are labelled "cert" unless a label of their own is given.
    static constexpr const char* kCertificateLabel = "cert";
    static AttributeMap certificateAttributes(std::string_view name, uint8_t keySpec, X509* cert,
                                              std::string_view label = kCertificateLabel);

    // Adds the container's name marker unless one exists already.
    static void ensureNameMarker(VirtualKey& key, std::string_view name, uint8_t keySpec);
    // Replaces the key pair of that name and key spec (and adds the name marker).
    static void putKeyPair(VirtualKey& key, std::string_view name, uint8_t keySpec, EVP_PKEY* pkey,
                           uint8_t vendorByte);
    // Replaces the certificate of that name and key spec (and adds the name marker).
    static void putCertificate(VirtualKey& key, std::string_view name, uint8_t keySpec, X509* cert,
                               std::string_view label = kCertificateLabel);
    // Removes every object of the container; returns how many went.
    static size_t removeContainer(VirtualKey& key, std::string_view name);

    // The private key held by a private key object; null when it has none or it is unreadable.
    static EvpPkeyPtr privateKeyOf(const KeyObject& object);
    // True for an SM2 key (EC on the SM2 curve).
    static bool isSm2(EVP_PKEY* key);
    // NID of an EC key's curve when it is one kept here (SM2, P-256, P-384), else NID_undef.
    static int curveOf(EVP_PKEY* key);
    // Decoders may hand an SM2 key out as type EC; OpenSSL signs and reads the point of SM2
    // keys only as type SM2. Returns such a copy of an SM2 key, else a reference to key.
    static EvpPkeyPtr asSm2Type(EVP_PKEY* key);

    // Key specs are 1 or 2; names 1 to 255 bytes. Throw StoreError(BadInput).
    static void checkContainer(std::string_view name, uint8_t keySpec);

private:
    static void removeMatching(VirtualKey& key, const AttributeMap& templ);
    static void addCommon(AttributeMap& attributes, unsigned long objectClass,
                          std::string_view name, uint8_t keySpec);
    static void addKeyValues(AttributeMap& attributes, EVP_PKEY* key, bool rawPoint);
};

}  // namespace ukeysim
