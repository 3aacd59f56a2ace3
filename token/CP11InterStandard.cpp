// Objects of tokens written by other software (no container attributes): certificates and
// their key pairs, matched by CKA_ID.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "token/CP11Inter.h"
#include "token/CP11Template.h"
#include "token/ITokenService.h"

CK_RV CP11Inter::ReadVariable(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, CK_ULONG capacity,
                              std::vector<uint8_t>* value) {
    const Variable variable{type, capacity, value};
    return ReadInOneCall(object, std::span(&variable, 1));
}

void CP11Inter::ReadVariables(CK_OBJECT_HANDLE object, std::span<const Variable> variables,
                              CK_RV* results) {
    if (ReadInOneCall(object, variables) == CKR_OK) {
        std::fill_n(results, variables.size(), CKR_OK);
        return;
    }
    // One attribute the object lacks fails the whole call, and not every module fills the
    // others then: each is asked alone.
    for (size_t i = 0; i < variables.size(); ++i) {
        results[i] =
            ReadVariable(object, variables[i].type, variables[i].capacity, variables[i].value);
    }
}

CK_RV CP11Inter::ReadInOneCall(CK_OBJECT_HANDLE object, std::span<const Variable> variables) {
    // Into room for the longest values taken, rather than asking their lengths first: a
    // value that does not fit is refused either way.
    std::array<CK_ATTRIBUTE, kMaxVariables> attributes = {};
    if (variables.size() > attributes.size()) {
        return CKR_ARGUMENTS_BAD;
    }
    CK_ULONG room = 0;
    for (const Variable& variable : variables) {
        room += variable.capacity;
    }
    if (m_readArea.size() < room) {
        m_readArea.resize(room);
    }
    uint8_t* area = m_readArea.data();
    for (size_t i = 0; i < variables.size(); ++i) {
        attributes[i] = CK_ATTRIBUTE{variables[i].type, area, variables[i].capacity};
        area += variables[i].capacity;
    }
    const CK_RV rv = m_pFunctionList->C_GetAttributeValue(m_hSession, object, attributes.data(),
                                                          variables.size());
    if (rv != CKR_OK) {
        return rv == CKR_BUFFER_TOO_SMALL ? CKR_ATTRIBUTE_VALUE_INVALID : rv;
    }
    // The lengths come from the token: one beyond the room (or "unavailable") is refused.
    for (size_t i = 0; i < variables.size(); ++i) {
        if (attributes[i].ulValueLen > variables[i].capacity) {
            return CKR_ATTRIBUTE_VALUE_INVALID;
        }
    }
    for (size_t i = 0; i < variables.size(); ++i) {
        const auto* value = static_cast<const uint8_t*>(attributes[i].pValue);
        variables[i].value->assign(value, value + attributes[i].ulValueLen);
    }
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
        if (ReadStandardObject(found[i], objectClass, &object)) {
            objects->push_back(std::move(object));
        }
    }
    return CKR_OK;
}

bool CP11Inter::ReadStandardObject(CK_OBJECT_HANDLE handle, CK_OBJECT_CLASS objectClass,
                                   StandardObject* object) {
    const bool isCertificate = objectClass == CKO_CERTIFICATE;
    std::vector<uint8_t> keyType;
    const Variable variables[] = {
        {CKA_ID, kStandardIdArea, &object->id},
        isCertificate ? Variable{CKA_VALUE, kStandardValueArea, &object->value}
                      : Variable{CKA_KEY_TYPE, sizeof(CK_KEY_TYPE), &keyType},
    };
    CK_RV results[std::size(variables)] = {};
    ReadVariables(handle, variables, results);
    if (results[0] != CKR_OK) {
        object->id.clear();
    }
    if (isCertificate) {
        // A certificate without a readable value has nothing to show.
        return results[1] == CKR_OK && !object->value.empty();
    }
    CK_KEY_TYPE type = CKK_RSA;
    if (results[1] == CKR_OK && keyType.size() == sizeof(type)) {
        std::memcpy(&type, keyType.data(), sizeof(type));
    }
    object->algorithm = KeyAlgorithm(handle, type);
    object->bInContainer = HasContainerName(handle);
    return true;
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
