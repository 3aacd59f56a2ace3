// Object entry points.
#include "sim/p11/P11Export.h"
#include "sim/p11/P11Guard.h"
#include "sim/p11/P11Module.h"
#include "sim/p11/P11ObjectCalls.h"

using ukeysim::p11::P11Guard;
using ukeysim::p11::P11Module;
using ukeysim::p11::P11ObjectCalls;

// On success the new handle goes out through object; a failure thrown on the way becomes the
// return code in the guard.
P11_EXPORT CK_RV C_CreateObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ,
                                CK_ULONG attributeCount, CK_OBJECT_HANDLE_PTR object) {
    return P11Guard::run([&] {
        return P11ObjectCalls(P11Module::instance())
            .createObject(session, templ, attributeCount, object);
    });
}

// object names the source, and templ holds the attributes that are to differ in the copy. The
// handle of the copy comes back through newObject.
P11_EXPORT CK_RV C_CopyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                              CK_ATTRIBUTE_PTR templ, CK_ULONG attributeCount,
                              CK_OBJECT_HANDLE_PTR newObject) {
    return P11Guard::run([&] {
        return P11ObjectCalls(P11Module::instance())
            .copyObject(session, object, templ, attributeCount, newObject);
    });
}

P11_EXPORT CK_RV C_DestroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
    return P11Guard::run(
        [&] { return P11ObjectCalls(P11Module::instance()).destroyObject(session, object); });
}

P11_EXPORT CK_RV C_GetObjectSize(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                 CK_ULONG_PTR size) {
    return P11Guard::run(
        [&] { return P11ObjectCalls(P11Module::instance()).getObjectSize(session, object, size); });
}

// Here templ is also an output: by the standard, the values go into the buffers its entries point
// to, and the lengths are written back into the entries. It therefore cannot be treated as
// read-only, unlike the template of C_SetAttributeValue.
P11_EXPORT CK_RV C_GetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                     CK_ATTRIBUTE_PTR templ, CK_ULONG attributeCount) {
    return P11Guard::run([&] {
        return P11ObjectCalls(P11Module::instance())
            .getAttributeValue(session, object, templ, attributeCount);
    });
}

P11_EXPORT CK_RV C_SetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                     CK_ATTRIBUTE_PTR templ, CK_ULONG attributeCount) {
    return P11Guard::run([&] {
        return P11ObjectCalls(P11Module::instance())
            .setAttributeValue(session, object, templ, attributeCount);
    });
}

// Starts a search that C_FindObjects reads in portions and C_FindObjectsFinal ends. Each of the
// three calls takes the lock anew and builds its own P11ObjectCalls, so the search state must live
// outside that object, and calls of other threads can run in between.
P11_EXPORT CK_RV C_FindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ,
                                   CK_ULONG attributeCount) {
    return P11Guard::run([&] {
        return P11ObjectCalls(P11Module::instance())
            .findObjectsInit(session, templ, attributeCount);
    });
}

// maxCount is the room in objects, and found receives how many handles were written. Callers
// repeat the call until found is 0.
P11_EXPORT CK_RV C_FindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects,
                               CK_ULONG maxCount, CK_ULONG_PTR found) {
    return P11Guard::run([&] {
        return P11ObjectCalls(P11Module::instance()).findObjects(session, objects, maxCount, found);
    });
}

P11_EXPORT CK_RV C_FindObjectsFinal(CK_SESSION_HANDLE session) {
    return P11Guard::run(
        [&] { return P11ObjectCalls(P11Module::instance()).findObjectsFinal(session); });
}
