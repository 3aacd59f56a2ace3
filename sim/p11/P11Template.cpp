/*
 * Screens client attribute templates in two independent steps: requireValues checks that each
 * entry with a length has a pointer, and isKnownType looks a type up in a fixed list. Neither
 * judges whether a value is right for its attribute.
 */
#include "sim/p11/P11Template.h"

#include <algorithm>
#include <array>

#include "sim/p11/P11Error.h"
#include "sim/store/KeyObject.h"

namespace ukeysim::p11 {

namespace {

// One flat list for all object classes: being in it means the type is recognised, not that it
// suits a given object. A type used by several classes, such as CKA_VALUE, needs one entry only.
constexpr std::array kKnownTypes = {
    // Common to every object.
    CKA_CLASS, CKA_TOKEN, CKA_PRIVATE, CKA_LABEL, CKA_MODIFIABLE, CKA_COPYABLE, CKA_DESTROYABLE,
    // Data objects and certificates.
    CKA_APPLICATION, CKA_OBJECT_ID, CKA_VALUE, CKA_CERTIFICATE_TYPE, CKA_TRUSTED,
    CKA_CERTIFICATE_CATEGORY, CKA_JAVA_MIDP_SECURITY_DOMAIN, CKA_URL,
    CKA_HASH_OF_SUBJECT_PUBLIC_KEY, CKA_HASH_OF_ISSUER_PUBLIC_KEY, CKA_NAME_HASH_ALGORITHM,
    CKA_CHECK_VALUE, CKA_SUBJECT, CKA_ISSUER, CKA_SERIAL_NUMBER,
    // Keys.
    CKA_KEY_TYPE, CKA_ID, CKA_START_DATE, CKA_END_DATE, CKA_DERIVE, CKA_LOCAL,
    CKA_KEY_GEN_MECHANISM, CKA_ALLOWED_MECHANISMS, CKA_PUBLIC_KEY_INFO, CKA_ENCRYPT, CKA_VERIFY,
    CKA_VERIFY_RECOVER, CKA_WRAP, CKA_WRAP_TEMPLATE, CKA_SENSITIVE, CKA_DECRYPT, CKA_SIGN,
    CKA_SIGN_RECOVER, CKA_UNWRAP, CKA_UNWRAP_TEMPLATE, CKA_EXTRACTABLE, CKA_ALWAYS_SENSITIVE,
    CKA_NEVER_EXTRACTABLE, CKA_WRAP_WITH_TRUSTED, CKA_ALWAYS_AUTHENTICATE,
    // RSA and EC key values.
    CKA_MODULUS, CKA_MODULUS_BITS, CKA_PUBLIC_EXPONENT, CKA_PRIVATE_EXPONENT, CKA_PRIME_1,
    CKA_PRIME_2, CKA_EXPONENT_1, CKA_EXPONENT_2, CKA_COEFFICIENT, CKA_EC_PARAMS, CKA_EC_POINT,
    // The key's object layout.
    KeyObject::kVendorByte, KeyObject::kKeySpec, KeyObject::kContainerName,
    KeyObject::kVendorNumber};

}  // namespace

void P11Template::requireValues(const CK_ATTRIBUTE* templ, CK_ULONG attributeCount) {
    for (CK_ULONG i = 0; i < attributeCount; ++i) {
        // A null pointer with length 0 passes as an empty value. With an attributeCount of 0 the
        // loop never touches templ, which may then be null.
        if (templ[i].pValue == nullptr && templ[i].ulValueLen > 0) {
            throw P11Error(CKR_ATTRIBUTE_VALUE_INVALID);
        }
    }
}

bool P11Template::isKnownType(CK_ATTRIBUTE_TYPE type) {
    return std::find(kKnownTypes.begin(), kKnownTypes.end(), type) != kKnownTypes.end();
}

}  // namespace ukeysim::p11
