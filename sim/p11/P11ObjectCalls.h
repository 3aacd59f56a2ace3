// Object management entry points: create, destroy, search and attribute access.
#pragma once

#include "contract/Pkcs11.h"
#include "sim/p11/P11Module.h"

namespace ukeysim::p11 {

class P11ObjectCalls {
public:
    explicit P11ObjectCalls(P11Module& module) : m_module(module) {}

    CK_RV createObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG attributeCount,
                       CK_OBJECT_HANDLE_PTR object);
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

    P11Module& m_module;
};

}  // namespace ukeysim::p11
