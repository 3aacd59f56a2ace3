// What a PKCS#11 client sees of a key object or a session object; missing common
// attributes read as their defaults. Private key objects are key references:
// their handle and public attributes are visible without a login (key type, modulus, EC
// point, vendor attributes), while their secret components are sensitive and never leave
// the module; before a login only a search by container attributes finds them (P11Token).
// Other objects with CKA_PRIVATE true stay hidden until the user logs in.
#pragma once

#include <optional>

#include "contract/Pkcs11.h"
#include "sim/store/KeyObject.h"

namespace ukeysim::p11 {

class P11ObjectView {
public:
    explicit P11ObjectView(const KeyObject& object) : m_object(object) {}

    CK_OBJECT_CLASS objectClass() const;
    bool isPrivate() const;
    bool isVisible(bool loggedIn) const;
    bool isModifiable() const;
    bool isCopyable() const;
    // Nullopt for attributes the object does not have and for internal ones.
    std::optional<Bytes> attribute(CK_ATTRIBUTE_TYPE type) const;
    bool isSensitive(CK_ATTRIBUTE_TYPE type) const;
    bool matches(const CK_ATTRIBUTE* templ, CK_ULONG attributeCount) const;

    // C_GetAttributeValue for every entry of the template, with its length rules.
    CK_RV read(CK_ATTRIBUTE* templ, CK_ULONG attributeCount) const;
    CK_ULONG size() const;

private:
    std::optional<Bytes> defaultOf(CK_ATTRIBUTE_TYPE type) const;
    CK_RV readOne(CK_ATTRIBUTE& entry) const;

    const KeyObject& m_object;
};

}  // namespace ukeysim::p11
