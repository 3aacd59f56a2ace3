/*
 * Carries out the PKCS#11 object calls for one module. Most calls check their pointers first, open
 * a P11Token for the session, then let P11ObjectFactory turn templates into attribute maps and
 * P11ObjectView answer for existing objects. Creating and copying both end in add, which applies
 * the session and login rules. A search spans three calls and keeps its state in the session:
 * findObjectsInit, then findObjects as often as needed, then findObjectsFinal. Failures leave
 * either as a return code or as a P11Error, which nothing here catches.
 */
#include "sim/p11/P11ObjectCalls.h"

#include <algorithm>

#include "sim/p11/P11Error.h"
#include "sim/p11/P11ObjectFactory.h"
#include "sim/p11/P11ObjectView.h"
#include "sim/p11/P11Template.h"
#include "sim/p11/P11Token.h"

namespace ukeysim::p11 {

// Judges by type alone, so writing back the value an attribute already holds is refused too.
// Internal types count as read-only through the default branch.
bool P11ObjectCalls::isReadOnlyAttribute(CK_ATTRIBUTE_TYPE type) {
    switch (type) {
        case CKA_CLASS:
        case CKA_TOKEN:
        case CKA_PRIVATE:
        case CKA_KEY_TYPE:
        case CKA_CERTIFICATE_TYPE:
        case CKA_VALUE:
        case CKA_MODULUS:
        case CKA_MODULUS_BITS:
        case CKA_PUBLIC_EXPONENT:
        case CKA_EC_PARAMS:
        case CKA_EC_POINT:
        case CKA_SENSITIVE:
        case CKA_EXTRACTABLE:
        case CKA_ALWAYS_SENSITIVE:
        case CKA_NEVER_EXTRACTABLE:
        case CKA_LOCAL:
        case CKA_KEY_GEN_MECHANISM:
        case CKA_MODIFIABLE:
            return true;
        default:
            return KeyObject::isInternal(type);
    }
}

// Asked only about types that isReadOnlyAttribute has refused: these three are fixed on an
// existing object but open while a copy is made.
bool P11ObjectCalls::isChosenOnCopy(CK_ATTRIBUTE_TYPE type) {
    return type == CKA_TOKEN || type == CKA_PRIVATE || type == CKA_MODIFIABLE;
}

CK_RV P11ObjectCalls::createObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ,
                                   CK_ULONG attributeCount, CK_OBJECT_HANDLE_PTR object) {
    // A null template is accepted with a count of zero; forCreate then rejects it for lack of
    // CKA_CLASS.
    if ((templ == nullptr && attributeCount > 0) || object == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    // If the factory or add throws, *object stays unwritten.
    P11Token token(m_module, session);
    *object = add(token, P11ObjectFactory::forCreate(templ, attributeCount));
    return CKR_OK;
}

// Expects completed attributes: an imported private key without CKA_PRIVATE has been given true by
// then and so needs a login.
CK_OBJECT_HANDLE P11ObjectCalls::add(P11Token& token, AttributeMap attributes) {
    if (P11ObjectFactory::isTokenObject(attributes)) {
        token.requireReadWrite();
    }
    if (P11ObjectFactory::isPrivateObject(attributes)) {
        token.requireLogin();
    }
    // Moved only now, because both checks above read the map.
    return token.create(std::move(attributes));
}

CK_RV P11ObjectCalls::copyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                 CK_ATTRIBUTE_PTR templ, CK_ULONG attributeCount,
                                 CK_OBJECT_HANDLE_PTR newObject) {
    if ((templ == nullptr && attributeCount > 0) || newObject == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    const KeyObject& source = token.object(object, CKR_OBJECT_HANDLE_INVALID);
    // The view refers to source, so both are used only before add creates the new object.
    const P11ObjectView view(source);
    if (!view.isCopyable()) {
        return CKR_ACTION_PROHIBITED;
    }
    // Only the user copies a private object (a private key is visible without login).
    if (view.isPrivate()) {
        token.requireLogin();
    }
    // Starts from the stored attributes, internal ones included, so a copied private key keeps its
    // PKCS#8 form.
    AttributeMap attributes = source.attributes();
    // An object on the key may hold no CKA_TOKEN. The view reads that as true but isTokenObject as
    // false, so without this step the copy would skip the read-write check. The dereference relies
    // on defaultOf having a value for both types.
    for (const CK_ATTRIBUTE_TYPE type : {CKA_TOKEN, CKA_PRIVATE}) {
        attributes[type] = *view.attribute(type);
    }
    for (auto& [type, bytes] : P11ObjectFactory::fromTemplate(templ, attributeCount)) {
        // CKA_LABEL passes the first test, CKA_TOKEN passes through the second, and CKA_VALUE is
        // refused.
        if (isReadOnlyAttribute(type) && !isChosenOnCopy(type)) {
            return CKR_ATTRIBUTE_READ_ONLY;
        }
        // Replaces the source's value; a plain insert would keep the old one.
        attributes.insert_or_assign(type, std::move(bytes));
    }
    // A copy cannot shed the PIN's protection.
    if (view.isPrivate() && !P11ObjectFactory::isPrivateObject(attributes)) {
        return CKR_ATTRIBUTE_READ_ONLY;
    }
    *newObject = add(token, std::move(attributes));
    return CKR_OK;
}

CK_RV P11ObjectCalls::destroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
    P11Token token(m_module, session);
    // A visible object may go in a read-write session; private keys too, without a login,
    // so that a container whose key pair lost its certificate can be cleared.
    token.destroy(object);
    return CKR_OK;
}

CK_RV P11ObjectCalls::getObjectSize(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                    CK_ULONG_PTR size) {
    if (size == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    *size = P11ObjectView(token.object(object, CKR_OBJECT_HANDLE_INVALID)).size();
    return CKR_OK;
}

CK_RV P11ObjectCalls::getAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                        CK_ATTRIBUTE_PTR templ, CK_ULONG attributeCount) {
    if (templ == nullptr && attributeCount > 0) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    // Lengths are written back into the client's entries even when the returned code is an error.
    return P11ObjectView(token.object(object, CKR_OBJECT_HANDLE_INVALID))
        .read(templ, attributeCount);
}

CK_RV P11ObjectCalls::setAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                        CK_ATTRIBUTE_PTR templ, CK_ULONG attributeCount) {
    if (templ == nullptr && attributeCount > 0) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    const P11ObjectView view(token.object(object, CKR_OBJECT_HANDLE_INVALID));
    if (!view.isModifiable()) {
        return CKR_ACTION_PROHIBITED;
    }
    // Private keys are exempt from this check, in line with isVisible, which shows them without a
    // login.
    if (view.isPrivate() && view.objectClass() != CKO_PRIVATE_KEY) {
        token.requireLogin();
    }
    const AttributeMap changes = P11ObjectFactory::fromTemplate(templ, attributeCount);
    // The whole template is checked before the update: CKA_LABEL together with CKA_VALUE changes
    // neither.
    if (std::any_of(changes.begin(), changes.end(),
                    [](const auto& change) { return isReadOnlyAttribute(change.first); })) {
        return CKR_ATTRIBUTE_READ_ONLY;
    }
    token.update(object, changes);
    return CKR_OK;
}

CK_RV P11ObjectCalls::findObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ,
                                      CK_ULONG attributeCount) {
    if (templ == nullptr && attributeCount > 0) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Template::requireValues(templ, attributeCount);
    P11Token token(m_module, session);
    // A session runs one search at a time.
    if (token.session().isFinding()) {
        return CKR_OPERATION_ACTIVE;
    }
    // The matching happens here; findObjects only takes handles from the session.
    token.session().startFind(token.find(templ, attributeCount));
    return CKR_OK;
}

CK_RV P11ObjectCalls::findObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects,
                                  CK_ULONG maxCount, CK_ULONG_PTR found) {
    if ((objects == nullptr && maxCount > 0) || found == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    if (!token.session().isFinding()) {
        return CKR_OPERATION_NOT_INITIALIZED;
    }
    // The copy below writes next.size() handles, so nextFound must return no more than maxCount or
    // the client's array would overflow.
    const std::vector<CK_OBJECT_HANDLE> next = token.session().nextFound(maxCount);
    std::copy(next.begin(), next.end(), objects);
    *found = next.size();
    return CKR_OK;
}

CK_RV P11ObjectCalls::findObjectsFinal(CK_SESSION_HANDLE session) {
    P11Token token(m_module, session);
    if (!token.session().isFinding()) {
        return CKR_OPERATION_NOT_INITIALIZED;
    }
    token.session().endFind();
    return CKR_OK;
}

}  // namespace ukeysim::p11
