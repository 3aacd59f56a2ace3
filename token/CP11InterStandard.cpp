// Objects of tokens written by other software (no container attributes): certificates and
// their key pairs, matched by CKA_ID.
#include <algorithm>

#include "token/CP11Inter.h"
#include "token/CP11Template.h"
#include "token/ITokenService.h"

CK_RV CP11Inter::ReadVariable(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, CK_ULONG capacity,
                              std::vector<uint8_t>* value) {
    // One call into room for the longest value taken, rather than asking the length first:
    // a value that does not fit is refused either way.
    if (m_readArea.size() < capacity) {
        m_readArea.resize(capacity);
    }
    CK_ATTRIBUTE attribute = {type, m_readArea.data(), capacity};
    const CK_RV rv = m_pFunctionList->C_GetAttributeValue(m_hSession, object, &attribute, 1);
    if (rv == CKR_BUFFER_TOO_SMALL) {
        return CKR_ATTRIBUTE_VALUE_INVALID;
    }
    // The length comes from the token: one beyond the room (or "unavailable") is refused.
    if (rv != CKR_OK || attribute.ulValueLen > capacity) {
        return rv != CKR_OK ? rv : CKR_ATTRIBUTE_VALUE_INVALID;
    }
    value->assign(m_readArea.begin(),
                  m_readArea.begin() + static_cast<ptrdiff_t>(attribute.ulValueLen));
    return CKR_OK;
}

bool CP11Inter::HasContainerName(CK_OBJECT_HANDLE object) {
    // The attribute is the maker's: on another module the same number may mean anything.
    if (ITokenService::Current().IsStandard()) {
        return false;
    }
    CK_ATTRIBUTE container = {CKA_MIVRA_CONTAINER_NAME, nullptr, 0};
    return m_pFunctionList->C_GetAttributeValue(m_hSession, object, &container, 1) == CKR_OK &&
           container.ulValueLen > 0 && container.ulValueLen != CK_UNAVAILABLE_INFORMATION;
}

CK_RV CP11Inter::DestroyEvery(CP11Template& templ) {
    CK_OBJECT_HANDLE objects[kDeletionCap] = {};
    CK_ULONG count = 0;
    if (CK_RV rv = FindObjects(templ, objects, kDeletionCap, &count)) {
        return rv;
    }
    CK_RV refused = CKR_OK;
    for (CK_ULONG i = 0; i < count; ++i) {
        const CK_RV rv = m_pFunctionList->C_DestroyObject(m_hSession, objects[i]);
        refused = refused != CKR_OK ? refused : rv;
    }
    // A fresh search tells what the answers do not: some modules answer CKR_OK and keep the
    // object.
    CK_OBJECT_HANDLE left = 0;
    CK_RV rv = FindObjects(templ, &left, 1, &count);
    if (rv != CKR_OK || count == 0) {
        return rv;
    }
    return refused != CKR_OK ? refused : kObjectKept;
}

uint32_t CP11Inter::ListStandardObjects(CK_OBJECT_CLASS objectClass,
                                        std::vector<StandardObject>* objects) {
    if (CK_RV rv = CheckCall(objects != nullptr)) {
        return Result(rv);
    }
    objects->clear();
    CP11Template templ;
    templ.AddULong(CKA_CLASS, objectClass);
    std::vector<CK_OBJECT_HANDLE> found(kStandardObjectCap);
    CK_ULONG count = 0;
    if (CK_RV rv = FindObjects(templ, found.data(), kStandardObjectCap, &count)) {
        return Result(rv);
    }
    for (CK_ULONG i = 0; i < std::min(count, kStandardObjectCap); ++i) {
        StandardObject object;
        if (ReadVariable(found[i], CKA_ID, kStandardIdArea, &object.id) != CKR_OK) {
            object.id.clear();
        }
        if (objectClass == CKO_CERTIFICATE) {
            // A certificate without a readable value has nothing to show.
            if (ReadVariable(found[i], CKA_VALUE, kStandardValueArea, &object.value) != CKR_OK ||
                object.value.empty()) {
                continue;
            }
        } else {
            object.algorithm = KeyAlgorithm(found[i]);
            object.bInContainer = HasContainerName(found[i]);
        }
        objects->push_back(std::move(object));
    }
    return CKR_OK;
}

uint32_t CP11Inter::DeleteStandardCert(const tag_H_DATA* id, const tag_H_DATA* der,
                                       bool bWithKeys) {
    if (CK_RV rv = CheckCall(IsReadable(id) && IsReadable(der) && der->dwDataLen > 0)) {
        return Result(rv);
    }
    // The keys first: a certificate left without them can still be deleted again.
    if (bWithKeys && id->dwDataLen > 0) {
        if (const uint32_t rv = DeleteStandardKeyPair(id)) {
            return rv;
        }
    }
    CP11Template templ;
    templ.AddULong(CKA_CLASS, CKO_CERTIFICATE).AddData(CKA_ID, id).AddData(CKA_VALUE, der);
    return Result(DestroyEvery(templ));
}

uint32_t CP11Inter::DeleteStandardKeyPair(const tag_H_DATA* id, bool bLoginNeeded) {
    if (CK_RV rv = CheckCall(IsReadable(id) && id->dwDataLen > 0)) {
        return Result(rv);
    }
    // Without a login the private key hides: the public key would go alone and the pair
    // would seem deleted.
    if (bLoginNeeded && IsLogin() != 1) {
        return Result(CKR_USER_NOT_LOGGED_IN);
    }
    for (const CK_OBJECT_CLASS keyClass : {CKO_PUBLIC_KEY, CKO_PRIVATE_KEY}) {
        CP11Template templ;
        templ.AddULong(CKA_CLASS, keyClass).AddData(CKA_ID, id);
        if (CK_RV rv = DestroyEvery(templ)) {
            return Result(rv);
        }
    }
    return CKR_OK;
}
