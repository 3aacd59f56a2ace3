/*
 * Builds the full attribute maps of new objects from client templates. fromTemplate copies and
 * checks the entries, and newObjectTemplate also refuses those that tell a key's origin. From
 * there forCreate completes an imported object by its class, while rsaKeyPair generates a key and
 * describes it in two maps. Values the client may choose are filled in with setDefault, and values
 * the module decides are assigned over whatever was given. Nothing is kept between calls, and each
 * refusal is a thrown P11Error.
 */
#include "sim/p11/P11ObjectFactory.h"

#include <openssl/core_names.h>

#include <cstring>

#include "sim/p11/P11Error.h"
#include "sim/p11/P11KeyMaterial.h"
#include "sim/p11/P11Template.h"

namespace ukeysim::p11 {

namespace {

// CK_ULONG attribute of a template; CKA_MODULUS_BITS may also come as 4 bytes.
std::optional<unsigned long> ulongOf(const AttributeMap& attributes, CK_ATTRIBUTE_TYPE type) {
    // An absent attribute gives nullopt while a wrong width throws, so callers can tell missing
    // from malformed.
    const auto it = attributes.find(type);
    if (it == attributes.end()) {
        return std::nullopt;
    }
    // Copied with memcpy because the bytes are not guaranteed to be aligned for a CK_ULONG.
    if (it->second.size() == sizeof(CK_ULONG)) {
        CK_ULONG number = 0;
        std::memcpy(&number, it->second.data(), sizeof number);
        return number;
    }
    // Matters where CK_ULONG has 8 bytes: a 4-byte 2048 is widened instead of refused.
    if (type == CKA_MODULUS_BITS && it->second.size() == sizeof(uint32_t)) {
        uint32_t number = 0;
        std::memcpy(&number, it->second.data(), sizeof number);
        return number;
    }
    throw P11Error(CKR_ATTRIBUTE_VALUE_INVALID);
}

// A byte other than CK_FALSE counts as true. The size check also guarantees that there is a first
// byte to read.
std::optional<bool> boolOf(const AttributeMap& attributes, CK_ATTRIBUTE_TYPE type) {
    const auto it = attributes.find(type);
    if (it == attributes.end()) {
        return std::nullopt;
    }
    if (it->second.size() != sizeof(CK_BBOOL)) {
        throw P11Error(CKR_ATTRIBUTE_VALUE_INVALID);
    }
    return it->second[0] != CK_FALSE;
}

}  // namespace

AttributeMap P11ObjectFactory::fromTemplate(const CK_ATTRIBUTE* templ, CK_ULONG attributeCount) {
    P11Template::requireValues(templ, attributeCount);
    AttributeMap attributes;
    for (CK_ULONG i = 0; i < attributeCount; ++i) {
        const CK_ATTRIBUTE& entry = templ[i];
        if (!P11Template::isKnownType(entry.type)) {
            throw P11Error(CKR_ATTRIBUTE_TYPE_INVALID);
        }
        const auto* bytes = static_cast<const uint8_t*>(entry.pValue);
        // emplace reports false for a type already in the map, so naming an attribute twice is
        // refused even when both values agree.
        if (!attributes.emplace(entry.type, Bytes(bytes, bytes + entry.ulValueLen)).second) {
            throw P11Error(CKR_TEMPLATE_INCONSISTENT);
        }
    }
    // Width checks of the common attributes.
    ulongOf(attributes, CKA_CLASS);
    ulongOf(attributes, CKA_KEY_TYPE);
    // The results are dropped; these calls matter for their throw. Other numbers, such as
    // CKA_MODULUS_BITS, are checked when they are read.
    boolOf(attributes, CKA_TOKEN);
    boolOf(attributes, CKA_PRIVATE);
    return attributes;
}

// In a template a missing CKA_TOKEN means a session object, the opposite of how P11ObjectView
// reads a stored object without one.
bool P11ObjectFactory::isTokenObject(const AttributeMap& attributes) {
    return boolOf(attributes, CKA_TOKEN).value_or(false);
}

// An explicit CKA_PRIVATE wins; without it only a private key counts as private. A missing class
// compares unequal and gives false. P11ObjectView::isPrivate follows the same rule.
bool P11ObjectFactory::isPrivateObject(const AttributeMap& attributes) {
    return boolOf(attributes, CKA_PRIVATE)
        .value_or(ulongOf(attributes, CKA_CLASS) == CKO_PRIVATE_KEY);
}

// emplace leaves an existing entry alone, so the client's value wins. Use plain assignment for
// values the client must not choose.
void P11ObjectFactory::setDefault(AttributeMap& attributes, CK_ATTRIBUTE_TYPE type, Bytes bytes) {
    attributes.emplace(type, std::move(bytes));
}

// Tests presence only; an empty value passes.
void P11ObjectFactory::require(const AttributeMap& attributes, CK_ATTRIBUTE_TYPE type) {
    if (!attributes.contains(type)) {
        throw P11Error(CKR_TEMPLATE_INCOMPLETE);
    }
}

// Lets a key pair template omit the class but not contradict it. The class is stored either way,
// since later steps and the view depend on it.
void P11ObjectFactory::requireClass(AttributeMap& attributes, CK_OBJECT_CLASS cls) {
    const std::optional<unsigned long> given = ulongOf(attributes, CKA_CLASS);
    if (given && *given != cls) {
        throw P11Error(CKR_TEMPLATE_INCONSISTENT);
    }
    attributes[CKA_CLASS] = KeyObject::ulongValue(cls);
}

AttributeMap P11ObjectFactory::newObjectTemplate(const CK_ATTRIBUTE* templ,
                                                 CK_ULONG attributeCount) {
    AttributeMap attributes = fromTemplate(templ, attributeCount);
    // Where a key comes from is the module's to say.
    for (const CK_ATTRIBUTE_TYPE origin :
         {CKA_LOCAL, CKA_KEY_GEN_MECHANISM, CKA_ALWAYS_SENSITIVE, CKA_NEVER_EXTRACTABLE}) {
        // Presence alone is refused, whatever the value; rsaKeyPair sets these attributes itself
        // afterwards.
        if (attributes.contains(origin)) {
            throw P11Error(CKR_ATTRIBUTE_READ_ONLY);
        }
    }
    return attributes;
}

AttributeMap P11ObjectFactory::forCreate(const CK_ATTRIBUTE* templ, CK_ULONG attributeCount) {
    AttributeMap attributes = newObjectTemplate(templ, attributeCount);
    // The class comes first because it decides which other attributes are needed.
    const std::optional<unsigned long> cls = ulongOf(attributes, CKA_CLASS);
    if (!cls) {
        throw P11Error(CKR_TEMPLATE_INCOMPLETE);
    }
    switch (*cls) {
        // Data objects need nothing but their class; even CKA_VALUE may be absent.
        case CKO_DATA:
            break;
        case CKO_CERTIFICATE:
            completeCertificate(attributes);
            break;
        case CKO_PUBLIC_KEY:
            completePublicKey(attributes);
            break;
        case CKO_PRIVATE_KEY:
            completePrivateKey(attributes);
            break;
        // Other classes, CKO_SECRET_KEY among them, cannot be created.
        default:
            throw P11Error(CKR_ATTRIBUTE_VALUE_INVALID);
    }
    completeCommon(attributes, *cls);
    return attributes;
}

void P11ObjectFactory::completeCommon(AttributeMap& attributes, CK_OBJECT_CLASS cls) {
    setDefault(attributes, CKA_TOKEN, KeyObject::boolValue(false));
    // Stays false for data, certificates and public keys. P11ObjectCalls::add later reads this
    // value to decide on the login.
    setDefault(attributes, CKA_PRIVATE, KeyObject::boolValue(cls == CKO_PRIVATE_KEY));
    setDefault(attributes, CKA_MODIFIABLE, KeyObject::boolValue(true));
    setDefault(attributes, CKA_LABEL, Bytes{});
}

void P11ObjectFactory::completeCertificate(AttributeMap& attributes) {
    setDefault(attributes, CKA_CERTIFICATE_TYPE, KeyObject::ulongValue(CKC_X_509));
    // Only the presence of the value is required; it is not parsed here.
    require(attributes, CKA_VALUE);
}

void P11ObjectFactory::completePublicKey(AttributeMap& attributes) {
    const std::optional<unsigned long> keyType = ulongOf(attributes, CKA_KEY_TYPE);
    // A missing key type equals neither constant, so it ends in the last branch, which picks the
    // error: incomplete when absent, invalid when it names another type.
    if (keyType == CKK_RSA) {
        require(attributes, CKA_MODULUS);
        require(attributes, CKA_PUBLIC_EXPONENT);
        // Derived from the modulus, replacing a size the client gave: 256 bytes are stored as 2048
        // bits.
        attributes[CKA_MODULUS_BITS] = KeyObject::ulongValue(attributes[CKA_MODULUS].size() * 8);
        setDefault(attributes, CKA_ENCRYPT, KeyObject::boolValue(true));
    } else if (keyType == CKK_EC) {
        require(attributes, CKA_EC_PARAMS);
        require(attributes, CKA_EC_POINT);
    } else {
        throw P11Error(keyType ? CKR_ATTRIBUTE_VALUE_INVALID : CKR_TEMPLATE_INCOMPLETE);
    }
    setDefault(attributes, CKA_ID, Bytes{});
    setDefault(attributes, CKA_VERIFY, KeyObject::boolValue(true));
}

void P11ObjectFactory::completePrivateKey(AttributeMap& attributes) {
    // Only RSA keys can be imported; SM2 keys come onto a key through the store.
    const std::optional<unsigned long> keyType = ulongOf(attributes, CKA_KEY_TYPE);
    if (keyType != CKK_RSA) {
        throw P11Error(keyType ? CKR_ATTRIBUTE_VALUE_INVALID : CKR_TEMPLATE_INCOMPLETE);
    }
    // Must run before the components are erased below, since the key is built from them. A null
    // result is reported as missing components.
    const EvpPkeyPtr key = P11KeyMaterial::rsaFromComponents(attributes);
    if (!key) {
        throw P11Error(CKR_TEMPLATE_INCOMPLETE);
    }
    // From here on the private part exists only in the PKCS#8 form, under an internal type that
    // P11ObjectView does not hand out. Modulus and public exponent stay readable.
    for (const CK_ATTRIBUTE_TYPE secret : {CKA_PRIVATE_EXPONENT, CKA_PRIME_1, CKA_PRIME_2,
                                           CKA_EXPONENT_1, CKA_EXPONENT_2, CKA_COEFFICIENT}) {
        attributes.erase(secret);
    }
    attributes[KeyObject::kInternalPkcs8] = P11KeyMaterial::pkcs8Of(key.get());
    protectPrivateKey(attributes);
}

void P11ObjectFactory::protectPrivateKey(AttributeMap& attributes) {
    // Assigned, not defaulted: a template asking for CKA_EXTRACTABLE true is overruled without an
    // error. The usage flags below are defaults, so a client can switch off signing or decryption.
    attributes[CKA_SENSITIVE] = KeyObject::boolValue(true);
    attributes[CKA_EXTRACTABLE] = KeyObject::boolValue(false);
    setDefault(attributes, CKA_ID, Bytes{});
    setDefault(attributes, CKA_SIGN, KeyObject::boolValue(true));
    setDefault(attributes, CKA_DECRYPT, KeyObject::boolValue(true));
}

std::pair<AttributeMap, AttributeMap> P11ObjectFactory::rsaKeyPair(const CK_ATTRIBUTE* publicTempl,
                                                                   CK_ULONG publicCount,
                                                                   const CK_ATTRIBUTE* privateTempl,
                                                                   CK_ULONG privateCount) {
    // Both templates are checked before the costly key generation starts.
    AttributeMap publicKey = newObjectTemplate(publicTempl, publicCount);
    AttributeMap privateKey = newObjectTemplate(privateTempl, privateCount);
    requireClass(publicKey, CKO_PUBLIC_KEY);
    requireClass(privateKey, CKO_PRIVATE_KEY);
    // The size is taken from the public template only.
    const std::optional<unsigned long> bits = ulongOf(publicKey, CKA_MODULUS_BITS);
    if (!bits) {
        throw P11Error(CKR_TEMPLATE_INCOMPLETE);
    }
    // Both limits are themselves allowed sizes.
    if (*bits < P11KeyMaterial::kMinRsaBits || *bits > P11KeyMaterial::kMaxRsaBits) {
        throw P11Error(CKR_KEY_SIZE_RANGE);
    }
    const auto exponent = publicKey.find(CKA_PUBLIC_EXPONENT);
    if (exponent != publicKey.end() && !P11KeyMaterial::isUsableExponent(exponent->second)) {
        throw P11Error(CKR_ATTRIBUTE_VALUE_INVALID);
    }
    // Without a given exponent, the bytes 01 00 01 are used, big-endian for 65537.
    const EvpPkeyPtr key = P11KeyMaterial::generateRsa(
        *bits, exponent == publicKey.end() ? Bytes{0x01, 0x00, 0x01} : exponent->second);
    if (!key) {
        throw P11Error(CKR_TEMPLATE_INCONSISTENT);
    }
    // Both halves get the same values from the generated key, overwriting what the templates said,
    // so the pair always agrees.
    for (AttributeMap* half : {&publicKey, &privateKey}) {
        (*half)[CKA_KEY_TYPE] = KeyObject::ulongValue(CKK_RSA);
        (*half)[CKA_MODULUS] = P11KeyMaterial::bignumOf(key.get(), OSSL_PKEY_PARAM_RSA_N);
        (*half)[CKA_PUBLIC_EXPONENT] = P11KeyMaterial::bignumOf(key.get(), OSSL_PKEY_PARAM_RSA_E);
        (*half)[CKA_LOCAL] = KeyObject::boolValue(true);
        (*half)[CKA_KEY_GEN_MECHANISM] = KeyObject::ulongValue(CKM_RSA_PKCS_KEY_PAIR_GEN);
    }
    // Has to follow the loop, because it requires the key type, modulus and exponent set there. It
    // also recomputes CKA_MODULUS_BITS from the real modulus.
    completePublicKey(publicKey);
    privateKey[KeyObject::kInternalPkcs8] = P11KeyMaterial::pkcs8Of(key.get());
    protectPrivateKey(privateKey);
    // True because the key was created here already sensitive and unextractable. An imported key
    // lacks both attributes, and the view reads them as false.
    privateKey[CKA_ALWAYS_SENSITIVE] = KeyObject::boolValue(true);
    privateKey[CKA_NEVER_EXTRACTABLE] = KeyObject::boolValue(true);
    completeCommon(publicKey, CKO_PUBLIC_KEY);
    completeCommon(privateKey, CKO_PRIVATE_KEY);
    // Moved explicitly, since building the pair from the plain names would copy both maps.
    return {std::move(publicKey), std::move(privateKey)};
}

}  // namespace ukeysim::p11
