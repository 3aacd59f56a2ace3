// Attributes of new objects: checked client templates completed with the module's defaults.
// Private keys always become sensitive and unextractable; their components are kept inside
// the object as PKCS#8 and never as readable attributes.
#pragma once

#include <utility>

#include "contract/Pkcs11.h"
#include "sim/store/KeyObject.h"

namespace ukeysim::p11 {

class P11ObjectFactory {
public:
    // Throws CKR_TEMPLATE_INCOMPLETE, CKR_TEMPLATE_INCONSISTENT, CKR_ATTRIBUTE_TYPE_INVALID or
    // CKR_ATTRIBUTE_VALUE_INVALID.
    static AttributeMap fromTemplate(const CK_ATTRIBUTE* templ, CK_ULONG attributeCount);
    static AttributeMap forCreate(const CK_ATTRIBUTE* templ, CK_ULONG attributeCount);
    // RSA key pair for CKM_RSA_PKCS_KEY_PAIR_GEN: {public key, private key}.
    static std::pair<AttributeMap, AttributeMap> rsaKeyPair(const CK_ATTRIBUTE* publicTempl,
                                                            CK_ULONG publicCount,
                                                            const CK_ATTRIBUTE* privateTempl,
                                                            CK_ULONG privateCount);

    static bool isTokenObject(const AttributeMap& attributes);
    static bool isPrivateObject(const AttributeMap& attributes);

private:
    // A client template for a new object, without the attributes telling a key's origin.
    static AttributeMap newObjectTemplate(const CK_ATTRIBUTE* templ, CK_ULONG attributeCount);
    static void completeCommon(AttributeMap& attributes, CK_OBJECT_CLASS cls);
    static void requireClass(AttributeMap& attributes, CK_OBJECT_CLASS cls);
    static void completePublicKey(AttributeMap& attributes);
    static void completePrivateKey(AttributeMap& attributes);
    static void protectPrivateKey(AttributeMap& attributes);
    static void completeCertificate(AttributeMap& attributes);
    static void setDefault(AttributeMap& attributes, CK_ATTRIBUTE_TYPE type, Bytes bytes);
    static void require(const AttributeMap& attributes, CK_ATTRIBUTE_TYPE type);
};

}  // namespace ukeysim::p11
