#include "sim/store/ContainerLayout.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>
#include <openssl/params.h>
#include "contract/Pkcs11.h"

#include <string>

#include "sim/store/StoreError.h"

namespace ukeysim {

namespace {

constexpr char kNameMarker[] = "mivra-names";  // stored with its NUL
constexpr size_t kMaxContainerName = 255;

[[noreturn]] void keyError(const std::string& message) {
    throw StoreError(StoreError::Kind::BadInput, message);
}

// DER of an OpenSSL object through its i2d function.
template <typename T>
Bytes der(int (*i2d)(const T*, unsigned char**), const T* value) {
    // The first call, without a buffer, just reports the length. The second writes and moves the
    // pointer it is given past the end, hence the separate cursor.
    const int length = i2d(value, nullptr);
    if (length <= 0) {
        keyError("cannot encode a key or certificate field");
    }
    Bytes out(static_cast<size_t>(length));
    unsigned char* cursor = out.data();
    i2d(value, &cursor);
    return out;
}

// Big-endian bytes of a key number. With padTo 0 the length is the shortest that fits, so the
// exponent 65537 gives 01 00 01; otherwise zeros fill the front up to padTo bytes, and a number
// that needs more is refused.
Bytes bignumParam(EVP_PKEY* key, const char* name, size_t padTo) {
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1) {
        keyError(std::string("key lacks its ") + name);
    }
    const size_t length = padTo != 0 ? padTo : static_cast<size_t>(BN_num_bytes(number));
    Bytes out(length);
    const int written = BN_bn2binpad(number, out.data(), static_cast<int>(length));
    // Freed before the check, so that the throw below does not leak it.
    BN_free(number);
    if (written < 0) {
        keyError(std::string("key's ") + name + " is too large");
    }
    return out;
}

// Uncompressed point 04||X||Y, each coordinate as wide as the curve's field.
Bytes ecPoint(EVP_PKEY* key) {
    const auto coordinateBytes = static_cast<size_t>(EVP_PKEY_get_bits(key) + 7) / 8;
    Bytes point{0x04};
    for (const char* coordinate : {OSSL_PKEY_PARAM_EC_PUB_X, OSSL_PKEY_PARAM_EC_PUB_Y}) {
        const Bytes value = bignumParam(key, coordinate, coordinateBytes);
        point.insert(point.end(), value.begin(), value.end());
    }
    return point;
}

// Wraps the content in a DER OCTET STRING: the 65-byte point becomes 67 bytes, 04 41 and then the
// point itself.
Bytes octetStringDer(const Bytes& content) {
    ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
    if (octets == nullptr ||
        ASN1_OCTET_STRING_set(octets, content.data(), static_cast<int>(content.size())) != 1) {
        // Also reached when the allocation failed; the free function accepts null.
        ASN1_OCTET_STRING_free(octets);
        keyError("cannot encode the EC point");
    }
    Bytes out = der(i2d_ASN1_OCTET_STRING, octets);
    ASN1_OCTET_STRING_free(octets);
    return out;
}

Bytes pkcs8Der(EVP_PKEY* key) {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    if (info == nullptr) {
        keyError("the private key cannot be exported as PKCS#8");
    }
    Bytes out = der(i2d_PKCS8_PRIV_KEY_INFO, info);
    PKCS8_PRIV_KEY_INFO_free(info);
    return out;
}

Bytes littleEndian64(uint64_t value) {
    Bytes out(8);
    for (size_t i = 0; i < out.size(); ++i) {
        // Shifting makes the result independent of the host's byte order: 2048 (0x0800) becomes 00
        // 08 followed by six zero bytes.
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return out;
}

// Labels are stored with their terminating NUL.
Bytes labelValue(std::string_view label) {
    Bytes value(label.begin(), label.end());
    value.push_back(0);
    return value;
}

void checkSupported(EVP_PKEY* key) {
    if (key == nullptr ||
        (!EVP_PKEY_is_a(key, "RSA") && ContainerLayout::curveOf(key) == NID_undef)) {
        keyError("only RSA, SM2 and EC P-256 or P-384 keys are supported");
    }
}

}  // namespace

Bytes ContainerLayout::nameMarkerValue() {
    return Bytes(kNameMarker, kNameMarker + sizeof kNameMarker);
}

void ContainerLayout::checkContainer(std::string_view name, uint8_t keySpec) {
    // The limit counts bytes, not characters: 86 characters of three UTF-8 bytes each make 258 and
    // are refused.
    if (name.empty() || name.size() > kMaxContainerName) {
        keyError("container name must have 1 to 255 bytes");
    }
    if (keySpec != 1 && keySpec != 2) {
        keyError("key spec must be 1 or 2");
    }
}

EvpPkeyPtr ContainerLayout::asSm2Type(EVP_PKEY* key) {
    // EVP_PKEY_is_a() answers yes for "SM2" on an EC key of that curve, so ask the type name.
    const char* type = EVP_PKEY_get0_type_name(key);
    if (!isSm2(key) || (type != nullptr && std::string_view(type) == "SM2")) {
        // RSA keys and keys already of the SM2 type come back as they are. The extra reference
        // belongs to the returned pointer, so the caller's own stays valid.
        EVP_PKEY_up_ref(key);
        return EvpPkeyPtr(key);
    }
    OSSL_PARAM* params = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
    EVP_PKEY* converted = nullptr;
    // Exports the EC key's parameters, private part included, and imports them again under the SM2
    // type. The chain stops at the first failing step; the frees below accept whatever is still
    // null.
    const bool ok = context != nullptr && EVP_PKEY_todata(key, EVP_PKEY_KEYPAIR, &params) == 1 &&
                    EVP_PKEY_fromdata_init(context) == 1 &&
                    EVP_PKEY_fromdata(context, &converted, EVP_PKEY_KEYPAIR, params) == 1;
    OSSL_PARAM_free(params);
    EVP_PKEY_CTX_free(context);
    if (!ok) {
        EVP_PKEY_free(converted);
        keyError("cannot read the SM2 key");
    }
    return EvpPkeyPtr(converted);
}

bool ContainerLayout::isSm2(EVP_PKEY* key) {
    return EVP_PKEY_is_a(key, "SM2") || curveOf(key) == NID_sm2;
}

int ContainerLayout::curveOf(EVP_PKEY* key) {
    char group[64] = {};
    if ((!EVP_PKEY_is_a(key, "EC") && !EVP_PKEY_is_a(key, "SM2")) ||
        EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group,
                                       nullptr) != 1) {
        return NID_undef;
    }
    const int nid = OBJ_sn2nid(group);
    return nid == NID_sm2 || nid == NID_X9_62_prime256v1 || nid == NID_secp384r1 ? nid : NID_undef;
}

// The three attributes that select one class of object within a container; used both as a search
// template and as the start of each new object.
AttributeMap ContainerLayout::containerTemplate(unsigned long objectClass, std::string_view name,
                                                uint8_t keySpec) {
    return {{CKA_CLASS, KeyObject::ulongValue(objectClass)},
            {KeyObject::kKeySpec, Bytes{keySpec}},
            {KeyObject::kContainerName, KeyObject::textValue(name)}};
}

void ContainerLayout::addCommon(AttributeMap& attributes, unsigned long objectClass,
                                std::string_view name, uint8_t keySpec) {
    // Expects a fresh map: merge() leaves an entry that is already present unchanged.
    attributes.merge(containerTemplate(objectClass, name, keySpec));
    attributes[CKA_TOKEN] = KeyObject::boolValue(true);
    attributes[CKA_MODIFIABLE] = KeyObject::boolValue(true);
    // The name doubles as the ID, so the private key, public key and certificate of a container
    // share one CKA_ID, by which PKCS#11 clients pair them.
    attributes[CKA_ID] = KeyObject::textValue(name);
}

void ContainerLayout::addKeyValues(AttributeMap& attributes, EVP_PKEY* key, bool rawPoint) {
    if (const int curve = curveOf(key); curve != NID_undef) {
        const Bytes point = ecPoint(asSm2Type(key).get());
        attributes[CKA_KEY_TYPE] = KeyObject::ulongValue(CKK_EC);
        attributes[CKA_EC_PARAMS] = der(i2d_ASN1_OBJECT, OBJ_nid2obj(curve));
        attributes[CKA_EC_POINT] = rawPoint ? point : octetStringDer(point);
        return;
    }
    attributes[CKA_KEY_TYPE] = KeyObject::ulongValue(CKK_RSA);
    attributes[CKA_MODULUS] = bignumParam(key, OSSL_PKEY_PARAM_RSA_N, 0);
    attributes[CKA_PUBLIC_EXPONENT] = bignumParam(key, OSSL_PKEY_PARAM_RSA_E, 0);
    attributes[CKA_MODULUS_BITS] =
        KeyObject::ulongValue(static_cast<unsigned long>(EVP_PKEY_get_bits(key)));
}

AttributeMap ContainerLayout::nameMarkerAttributes(std::string_view name, uint8_t keySpec) {
    AttributeMap attributes;
    addCommon(attributes, CKO_DATA, name, keySpec);
    // Not private, so the marker is not subject to the login rule for private objects.
    attributes[CKA_PRIVATE] = KeyObject::boolValue(false);
    attributes[CKA_VALUE] = nameMarkerValue();
    return attributes;
}

AttributeMap ContainerLayout::privateKeyAttributes(std::string_view name, uint8_t keySpec,
                                                   EVP_PKEY* key, uint8_t vendorByte) {
    checkSupported(key);
    AttributeMap attributes;
    addCommon(attributes, CKO_PRIVATE_KEY, name, keySpec);
    addKeyValues(attributes, key, true);
    const bool rsa = EVP_PKEY_is_a(key, "RSA") != 0;
    attributes[CKA_LABEL] = labelValue("prikey");
    attributes[CKA_PRIVATE] = KeyObject::boolValue(true);
    attributes[CKA_SENSITIVE] = KeyObject::boolValue(true);
    attributes[CKA_ALWAYS_SENSITIVE] = KeyObject::boolValue(true);
    attributes[CKA_EXTRACTABLE] = KeyObject::boolValue(false);
    attributes[CKA_NEVER_EXTRACTABLE] = KeyObject::boolValue(true);
    attributes[CKA_SIGN] = KeyObject::boolValue(true);
    attributes[CKA_DECRYPT] = KeyObject::boolValue(rsa);
    attributes[CKA_DERIVE] = KeyObject::boolValue(false);
    attributes[KeyObject::kVendorByte] = Bytes{vendorByte};
    attributes[KeyObject::kVendorNumber] =
        littleEndian64(static_cast<uint64_t>(EVP_PKEY_get_bits(key)));
    attributes[KeyObject::kInternalPkcs8] = pkcs8Der(asSm2Type(key).get());
    return attributes;
}

AttributeMap ContainerLayout::publicKeyAttributes(std::string_view name, uint8_t keySpec,
                                                  EVP_PKEY* key) {
    checkSupported(key);
    AttributeMap attributes;
    addCommon(attributes, CKO_PUBLIC_KEY, name, keySpec);
    addKeyValues(attributes, key, false);
    attributes[CKA_LABEL] = labelValue("pubkey");
    attributes[CKA_PRIVATE] = KeyObject::boolValue(false);
    attributes[CKA_VERIFY] = KeyObject::boolValue(true);
    attributes[CKA_ENCRYPT] = KeyObject::boolValue(EVP_PKEY_is_a(key, "RSA") != 0);
    return attributes;
}

AttributeMap ContainerLayout::certificateAttributes(std::string_view name, uint8_t keySpec,
                                                    X509* cert, std::string_view label) {
    if (cert == nullptr) {
        keyError("no certificate");
    }
    AttributeMap attributes;
    addCommon(attributes, CKO_CERTIFICATE, name, keySpec);
    attributes[CKA_LABEL] = labelValue(label);
    attributes[CKA_PRIVATE] = KeyObject::boolValue(false);
    attributes[CKA_CERTIFICATE_TYPE] = KeyObject::ulongValue(CKC_X_509);
    attributes[CKA_VALUE] = der(i2d_X509, static_cast<const X509*>(cert));
    attributes[CKA_SUBJECT] = der(i2d_X509_NAME, X509_get_subject_name(cert));
    attributes[CKA_ISSUER] = der(i2d_X509_NAME, X509_get_issuer_name(cert));
    attributes[CKA_SERIAL_NUMBER] = der(i2d_ASN1_INTEGER, X509_get0_serialNumber(cert));
    return attributes;
}

void ContainerLayout::removeMatching(VirtualKey& key, const AttributeMap& templ) {
    // The ids are gathered before the first object goes. Several matches are all removed, and no
    // match is not an error.
    for (const uint64_t id : key.findObjects(templ)) {
        key.destroyObject(id);
    }
}

void ContainerLayout::ensureNameMarker(VirtualKey& key, std::string_view name, uint8_t keySpec) {
    checkContainer(name, keySpec);
    // The key spec is left out of the search, so a container gets one marker even when it holds
    // objects of both specs. The value is included, so another data object under the same name
    // does not pass for the marker.
    const AttributeMap marker = {{CKA_CLASS, KeyObject::ulongValue(CKO_DATA)},
                                 {CKA_VALUE, nameMarkerValue()},
                                 {KeyObject::kContainerName, KeyObject::textValue(name)}};
    if (key.findObjects(marker).empty()) {
        key.createObject(nameMarkerAttributes(name, keySpec));
    }
}

void ContainerLayout::putKeyPair(VirtualKey& key, std::string_view name, uint8_t keySpec,
                                 EVP_PKEY* pkey, uint8_t vendorByte) {
    checkContainer(name, keySpec);
    // Both attribute sets are complete before the key is touched: an unsupported or unreadable key
    // throws while the old pair is still in place.
    AttributeMap privateKey = privateKeyAttributes(name, keySpec, pkey, vendorByte);
    AttributeMap publicKey = publicKeyAttributes(name, keySpec, pkey);
    ensureNameMarker(key, name, keySpec);
    // Without these removals a second put would leave two pairs under one name and spec. The
    // certificate and the objects of the other key spec stay.
    removeMatching(key, containerTemplate(CKO_PRIVATE_KEY, name, keySpec));
    removeMatching(key, containerTemplate(CKO_PUBLIC_KEY, name, keySpec));
    key.createObject(std::move(privateKey));
    key.createObject(std::move(publicKey));
}

void ContainerLayout::putCertificate(VirtualKey& key, std::string_view name, uint8_t keySpec,
                                     X509* cert, std::string_view label) {
    checkContainer(name, keySpec);
    AttributeMap certificate = certificateAttributes(name, keySpec, cert, label);
    ensureNameMarker(key, name, keySpec);
    removeMatching(key, containerTemplate(CKO_CERTIFICATE, name, keySpec));
    key.createObject(std::move(certificate));
}

// Selects by name alone, so both key specs and the marker go too: a container with one key pair
// and its certificate answers 4, an unknown name 0.
size_t ContainerLayout::removeContainer(VirtualKey& key, std::string_view name) {
    const std::vector<uint64_t> ids =
        key.findObjects({{KeyObject::kContainerName, KeyObject::textValue(name)}});
    for (const uint64_t id : ids) {
        key.destroyObject(id);
    }
    return ids.size();
}

// Answers null when the object has no stored key, when its bytes do not parse, and when the key
// cannot be converted, so callers must test the result.
EvpPkeyPtr ContainerLayout::privateKeyOf(const KeyObject& object) {
    const Bytes* pkcs8 = object.get(KeyObject::kInternalPkcs8);
    if (pkcs8 == nullptr) {
        return nullptr;
    }
    // The parser advances the pointer it is given, so it gets a separate one.
    const unsigned char* cursor = pkcs8->data();
    PKCS8_PRIV_KEY_INFO* info =
        d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, static_cast<long>(pkcs8->size()));
    if (info == nullptr) {
        return nullptr;
    }
    EvpPkeyPtr key(EVP_PKCS82PKEY(info));
    PKCS8_PRIV_KEY_INFO_free(info);
    try {
        // The result holds its own reference or is a new key, so it outlives the local key. A
        // failed conversion throws StoreError, which is turned into null like the other failures.
        return key ? asSm2Type(key.get()) : nullptr;
    } catch (const StoreError&) {
        return nullptr;
    }
}

}  // namespace ukeysim
