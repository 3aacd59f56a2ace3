// Checks of the attribute templates clients hand to the module.
#pragma once

#include "contract/Pkcs11.h"

namespace ukeysim::p11 {

class P11Template {
public:
    // Throws CKR_ATTRIBUTE_VALUE_INVALID for an entry with a length but no value, before any
    // entry is read.
    static void requireValues(const CK_ATTRIBUTE* templ, CK_ULONG attributeCount);
    // The standard attributes of data objects, certificates and keys, and the vendor
    // attributes of the key's object layout.
    static bool isKnownType(CK_ATTRIBUTE_TYPE type);
};

}  // namespace ukeysim::p11
