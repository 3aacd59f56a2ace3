// Object management entry points: create, destroy, search and attribute access.
#pragma once

#include "contract/Pkcs11.h"
#include "sim/p11/P11Module.h"
#include "sim/p11/P11Token.h"

namespace ukeysim::p11 {

class P11ObjectCalls {
public:
    explicit P11ObjectCalls(P11Module& module) : m_module(module) {}

    CK_RV createObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG attributeCount,
                       CK_OBJECT_HANDLE_PTR object);
    // C_CopyObject: the template may change CKA_TOKEN, CKA_PRIVATE (never to false),
    // CKA_MODIFIABLE and the attributes C_SetAttributeValue may change.
    CK_RV copyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                     CK_ULONG attributeCount, CK_OBJECT_HANDLE_PTR newObject);
    CK_RV destroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object);
    CK_RV getObjectSize(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ULONG_PTR size);
    CK_RV getAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                            CK_ATTRIBUTE_PTR templ, CK_ULONG attributeCount);
    CK_RV setAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                            CK_ATTRIBUTE_PTR templ, CK_ULONG attributeCount);
    CK_RV findObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ,
                          CK_ULONG attributeCount);
    CK_RV findObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG maxCount,
                      CK_ULONG_PTR found);
    CK_RV findObjectsFinal(CK_SESSION_HANDLE session);

private:
    static bool isReadOnlyAttribute(CK_ATTRIBUTE_TYPE type);
    static bool isChosenOnCopy(CK_ATTRIBUTE_TYPE type);
    // Creates the object with the session and login rules of its CKA_TOKEN and CKA_PRIVATE.
    static CK_OBJECT_HANDLE add(P11Token& token, AttributeMap attributes);

    P11Module& m_module;
};

}  // namespace ukeysim::p11
