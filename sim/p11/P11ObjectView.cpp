/*
 * Answers what a client may learn about one object. Searches and reads both take values from
 * attribute, which hides internal types, prefers the stored value and falls back to a default;
 * before that, both ask isSensitive, so key secrets neither match nor get read. The view holds
 * only a reference, so the object must outlive it. It never changes the object, but read does
 * write into the client's template.
 */
#include "sim/p11/P11ObjectView.h"

#include <cstring>

namespace ukeysim::p11 {

namespace {

// CKA_VALUE is secret only in a key; isSensitive adds the class test, so certificates and data
// stay readable.
bool isSecretComponent(CK_ATTRIBUTE_TYPE type) {
    switch (type) {
        case CKA_VALUE:
        case CKA_PRIVATE_EXPONENT:
        case CKA_PRIME_1:
        case CKA_PRIME_2:
        case CKA_EXPONENT_1:
        case CKA_EXPONENT_2:
        case CKA_COEFFICIENT:
            return true;
        default:
            return false;
    }
}

}  // namespace

CK_OBJECT_CLASS P11ObjectView::objectClass() const {
    return m_object.getULong(CKA_CLASS).value_or(CKO_DATA);
}

bool P11ObjectView::isPrivate() const {
    return m_object.getBool(CKA_PRIVATE).value_or(objectClass() == CKO_PRIVATE_KEY);
}

// Before a login, a private data object is hidden while a private key is shown.
bool P11ObjectView::isVisible(bool loggedIn) const {
    return loggedIn || !isPrivate() || objectClass() == CKO_PRIVATE_KEY;
}

bool P11ObjectView::isModifiable() const {
    return m_object.getBool(CKA_MODIFIABLE).value_or(true);
}

bool P11ObjectView::isCopyable() const {
    return m_object.getBool(CKA_COPYABLE).value_or(true);
}

// Decided by class and type; the stored CKA_SENSITIVE is not consulted.
bool P11ObjectView::isSensitive(CK_ATTRIBUTE_TYPE type) const {
    const CK_OBJECT_CLASS cls = objectClass();
    return (cls == CKO_PRIVATE_KEY || cls == CKO_SECRET_KEY) && isSecretComponent(type);
}

std::optional<Bytes> P11ObjectView::defaultOf(CK_ATTRIBUTE_TYPE type) const {
    const CK_OBJECT_CLASS cls = objectClass();
    // Secret keys are not counted, so they get none of the key defaults below.
    const bool isKey = cls == CKO_PRIVATE_KEY || cls == CKO_PUBLIC_KEY;
    switch (type) {
        // Session objects always hold CKA_TOKEN; objects on the key may not.
        case CKA_TOKEN:
            return KeyObject::boolValue(true);
        // Capabilities the keys do not have, so that clients need not guess.
        case CKA_LOCAL:
        case CKA_DERIVE:
            return isKey ? std::optional(KeyObject::boolValue(false)) : std::nullopt;
        // Keys not generated here: their origin is unknown, and an imported private key was
        // readable before (generated and container keys hold these attributes).
        case CKA_KEY_GEN_MECHANISM:
            return isKey ? std::optional(KeyObject::ulongValue(CK_UNAVAILABLE_INFORMATION))
                         : std::nullopt;
        case CKA_ALWAYS_SENSITIVE:
        case CKA_NEVER_EXTRACTABLE:
        case CKA_UNWRAP:
        case CKA_SIGN_RECOVER:
        case CKA_ALWAYS_AUTHENTICATE:
            return cls == CKO_PRIVATE_KEY ? std::optional(KeyObject::boolValue(false))
                                          : std::nullopt;
        case CKA_WRAP:
        case CKA_VERIFY_RECOVER:
            return cls == CKO_PUBLIC_KEY ? std::optional(KeyObject::boolValue(false))
                                         : std::nullopt;
        case CKA_PRIVATE:
            // isPrivate reads the object directly, not through attribute, so this does not
            // recurse.
            return KeyObject::boolValue(isPrivate());
        case CKA_MODIFIABLE:
        case CKA_COPYABLE:
        case CKA_DESTROYABLE:
            return KeyObject::boolValue(true);
        case CKA_LABEL:
            // An empty label is a present attribute of length 0; nullopt would make readOne report
            // an unsupported type.
            return Bytes{};
        default:
            return std::nullopt;
    }
}

std::optional<Bytes> P11ObjectView::attribute(CK_ATTRIBUTE_TYPE type) const {
    // Comes before the lookup, which would otherwise hand out a stored PKCS#8 key.
    if (KeyObject::isInternal(type)) {
        return std::nullopt;
    }
    if (const Bytes* stored = m_object.get(type)) {
        return *stored;
    }
    return defaultOf(type);
}

// Each entry must match, so an empty template matches any object. Defaults take part: a search for
// CKA_TOKEN true finds an object that stores no CKA_TOKEN.
bool P11ObjectView::matches(const CK_ATTRIBUTE* templ, CK_ULONG attributeCount) const {
    for (CK_ULONG i = 0; i < attributeCount; ++i) {
        // A plain mismatch, so a search cannot confirm a guess at a secret value.
        if (isSensitive(templ[i].type)) {
            return false;
        }
        const std::optional<Bytes> own = attribute(templ[i].type);
        // Sizes are compared first so that memcmp stays inside both buffers. A zero length skips
        // it, as pValue may then be null.
        if (!own || own->size() != templ[i].ulValueLen ||
            (templ[i].ulValueLen > 0 &&
             std::memcmp(own->data(), templ[i].pValue, own->size()) != 0)) {
            return false;
        }
    }
    return true;
}

CK_RV P11ObjectView::readOne(CK_ATTRIBUTE& entry) const {
    const std::optional<Bytes> own = isSensitive(entry.type) ? std::nullopt : attribute(entry.type);
    if (!own) {
        entry.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        // Asked again to tell a withheld value from one the object does not have.
        return isSensitive(entry.type) ? CKR_ATTRIBUTE_SENSITIVE : CKR_ATTRIBUTE_TYPE_INVALID;
    }
    // A null buffer is a length query: the client allocates that many bytes and calls again.
    if (entry.pValue == nullptr) {
        entry.ulValueLen = own->size();
        return CKR_OK;
    }
    // Nothing is copied in part: a 10-byte label and a 4-byte buffer give only the error and the
    // unavailable length.
    if (entry.ulValueLen < own->size()) {
        entry.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_BUFFER_TOO_SMALL;
    }
    // data() of an empty vector may be null, which memcpy must not receive.
    if (!own->empty()) {
        std::memcpy(entry.pValue, own->data(), own->size());
    }
    entry.ulValueLen = own->size();
    return CKR_OK;
}

CK_RV P11ObjectView::read(CK_ATTRIBUTE* templ, CK_ULONG attributeCount) const {
    // Every entry is answered; the call reports one of the failures met, the first here.
    CK_RV result = CKR_OK;
    for (CK_ULONG i = 0; i < attributeCount; ++i) {
        const CK_RV rv = readOne(templ[i]);
        // If entry one is sensitive and entry two too small, the sensitive code is returned, and
        // entry three is still filled.
        if (result == CKR_OK) {
            result = rv;
        }
    }
    return result;
}

// Sums stored value bytes only, without defaults or internal types: a 1-byte flag and a 5-byte
// label give 6.
CK_ULONG P11ObjectView::size() const {
    CK_ULONG total = 0;
    for (const auto& [type, bytes] : m_object.attributes()) {
        total += KeyObject::isInternal(type) ? 0 : bytes.size();
    }
    return total;
}

}  // namespace ukeysim::p11
