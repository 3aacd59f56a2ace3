#include "token/CP11Inter.h"

#include <utility>

#include "token/CInsideP11Load.h"
#include "token/CP11SlotSessions.h"
#include "token/CP11Template.h"
#include "token/ITokenService.h"

CP11Inter::CP11Inter(uint32_t slotID) {
    // Slot 0 leaves the object unbound until Init and OpenSession are called. Other ids use the
    // function list that s_p11Load already has.
    if (slotID == 0) {
        return;
    }
    m_pFunctionList = s_p11Load.GetFunctionList();
    if (m_pFunctionList != nullptr) {
        (void)OpenSession(slotID);
    }
}

CP11Inter::~CP11Inter() {
    ReleaseSession();
}

// A session kept by CP11SlotSessions is only forgotten here, not closed. Zeroing the handle makes
// a second call harmless.
void CP11Inter::ReleaseSession() {
    if (m_hSession != 0 && !m_bSessionKept && m_pFunctionList != nullptr) {
        (void)m_pFunctionList->C_CloseSession(m_hSession);
    }
    m_hSession = 0;
    m_bSessionKept = false;
}

uint32_t CP11Inter::Init(const char* modulePath) {
    m_pFunctionList = s_p11Load.Init(modulePath);
    return m_pFunctionList != nullptr ? CKR_OK : Result(CKR_GENERAL_ERROR);
}

uint32_t CP11Inter::OpenSession(uint32_t slotID) {
    return Open(slotID, false);
}

uint32_t CP11Inter::OpenWriteSession(uint32_t slotID) {
    return Open(slotID, true);
}

CK_FLAGS CP11Inter::SessionFlags(bool bWrite) {
    if (!ITokenService::Current().IsStandard()) {
        return kSessionFlags;
    }
    return bWrite ? CKF_SERIAL_SESSION | CKF_RW_SESSION : CKF_SERIAL_SESSION;
}

uint32_t CP11Inter::Open(uint32_t slotID, bool bWrite) {
    if (m_pFunctionList == nullptr) {
        return Result(CKR_GENERAL_ERROR);
    }
    const CK_SLOT_ID moduleSlot = s_p11Load.ModuleSlot(slotID);
    CK_SESSION_HANDLE session = 0;
    CK_RV rv = m_pFunctionList->C_OpenSession(moduleSlot, SessionFlags(bWrite), nullptr, nullptr,
                                              &session);
    if (rv == CKR_OK) {
        ReleaseSession();
        m_hSession = session;
        // Only a reading session is kept: a writing one would keep the token open for writes.
        m_bSessionKept =
            !bWrite && CP11SlotSessions::Instance().Keep(m_pFunctionList, moduleSlot, session);
    }
    return Result(rv);
}

uint32_t CP11Inter::Login(const tag_H_DATA* pin) {
    if (CK_RV rv = CheckCall(IsReadable(pin))) {
        return Result(rv);
    }
    CK_RV rv = m_pFunctionList->C_Login(m_hSession, CKU_USER, pin->pbData, pin->dwDataLen);
    // PKCS#11 shares the login state among an application's sessions on a token, so an earlier
    // login through another session counts as success.
    if (rv == CKR_USER_ALREADY_LOGGED_IN || rv == CKR_USER_ANOTHER_ALREADY_LOGGED_IN) {
        return CKR_OK;
    }
    return Result(rv);
}

uint32_t CP11Inter::Logout() {
    if (m_pFunctionList == nullptr) {
        return Result(CKR_GENERAL_ERROR);
    }
    return Result(m_pFunctionList->C_Logout(m_hSession));
}

uint32_t CP11Inter::SetPIN(const tag_H_DATA* oldPin, const tag_H_DATA* newPin) {
    if (CK_RV rv = CheckCall(IsReadable(oldPin) && IsReadable(newPin))) {
        return Result(rv);
    }
    return Result(m_pFunctionList->C_SetPIN(m_hSession, oldPin->pbData, oldPin->dwDataLen,
                                            newPin->pbData, newPin->dwDataLen));
}

uint32_t CP11Inter::IsLogin() {
    // Unbound counts as a failed query: a 5 here would read as "logged in".
    if (m_pFunctionList == nullptr) {
        return 0;
    }
    CK_SESSION_INFO info{};
    if (m_pFunctionList->C_GetSessionInfo(m_hSession, &info) != CKR_OK) {
        return 0;
    }
    // Read-only and read-write user sessions both count. A public session or one of the security
    // officer gives 0.
    return info.state == CKS_RO_USER_FUNCTIONS || info.state == CKS_RW_USER_FUNCTIONS ? 1 : 0;
}

// A null pointer is accepted with length 0, which is an empty value; a null pointer with a length
// is not.
bool CP11Inter::IsReadable(const tag_H_DATA* data) {
    return data != nullptr && (data->pbData != nullptr || data->dwDataLen == 0);
}

// For outputs, a null buffer means that the caller does not ask for that value.
bool CP11Inter::IsWanted(const tag_H_DATA* data) {
    return data != nullptr && data->pbData != nullptr;
}

// The binding is tested first, so an unbound object reports CKR_GENERAL_ERROR even when the
// arguments are bad too.
CK_RV CP11Inter::CheckCall(bool argumentsUsable) const {
    if (m_pFunctionList == nullptr) {
        return CKR_GENERAL_ERROR;
    }
    return argumentsUsable ? CKR_OK : CKR_ARGUMENTS_BAD;
}

// One batch of at most cap handles is fetched. No match is a success with a count of 0.
CK_RV CP11Inter::FindObjects(CP11Template& templ, CK_OBJECT_HANDLE* found, CK_ULONG cap,
                             CK_ULONG* pulCount) {
    *pulCount = 0;
    CK_RV rv = m_pFunctionList->C_FindObjectsInit(m_hSession, templ.Attributes(), templ.Count());
    if (rv != CKR_OK) {
        return rv;
    }
    CK_ULONG count = 0;
    rv = m_pFunctionList->C_FindObjects(m_hSession, found, cap, &count);
    // Ended even after a failure, or the session could not search again.
    (void)m_pFunctionList->C_FindObjectsFinal(m_hSession);
    if (rv != CKR_OK) {
        return rv;
    }
    // A module reporting more than it was given room for is not believed past the cap.
    *pulCount = count < cap ? count : cap;
    return CKR_OK;
}

CK_RV CP11Inter::FindOne(CP11Template& templ, CK_OBJECT_HANDLE* found) {
    CK_OBJECT_HANDLE objects[kSingleCap] = {};
    CK_ULONG count = 0;
    CK_RV rv = FindObjects(templ, objects, kSingleCap, &count);
    if (rv != CKR_OK) {
        return rv;
    }
    // No match and several matches are both refused, so a caller never works on an arbitrary one
    // of several objects.
    if (count != 1) {
        return CKR_DATA_INVALID;
    }
    *found = objects[0];
    return CKR_OK;
}

CK_RV CP11Inter::FindInContainer(CK_OBJECT_CLASS objectClass, const tag_H_DATA* name,
                                 uint8_t keySpec, CK_OBJECT_HANDLE* found) {
    CP11Template templ;
    templ.AddULong(CKA_CLASS, objectClass).AddContainer(name, keySpec);
    return FindOne(templ, found);
}

// No container name is part of the search, so objects of several containers can match and the
// caller supplies an array.
CK_RV CP11Inter::FindByKeySpec(CK_OBJECT_CLASS objectClass, uint8_t keySpec,
                               CK_OBJECT_HANDLE* found, CK_ULONG cap, CK_ULONG* pulCount) {
    CP11Template templ;
    templ.AddULong(CKA_CLASS, objectClass).AddByte(CKA_MIVRA_KEY_SPEC, keySpec);
    return FindObjects(templ, found, cap, pulCount);
}

CK_RV CP11Inter::ReadAttributes(CK_OBJECT_HANDLE object, CK_ATTRIBUTE* attributes, CK_ULONG count) {
    CK_ULONG capacities[CP11Template::kMaxAttributes] = {};
    // The limit keeps the loop below within the fixed capacities array.
    if (count > CP11Template::kMaxAttributes) {
        return CKR_ARGUMENTS_BAD;
    }
    for (CK_ULONG i = 0; i < count; ++i) {
        // C_GetAttributeValue overwrites ulValueLen with the actual length, so the room offered
        // must be saved beforehand.
        capacities[i] = attributes[i].ulValueLen;
    }
    CK_RV rv = m_pFunctionList->C_GetAttributeValue(m_hSession, object, attributes, count);
    if (rv != CKR_OK) {
        return rv;
    }
    for (CK_ULONG i = 0; i < count; ++i) {
        // Guards against a module that reports success with an impossible length: 300 for a
        // 256-byte area ends as CKR_BUFFER_TOO_SMALL. The all-ones length for an unavailable
        // attribute is caught as well.
        if (attributes[i].ulValueLen > capacities[i]) {
            return CKR_BUFFER_TOO_SMALL;
        }
    }
    return CKR_OK;
}

CK_RV CP11Inter::ReadAttribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, void* area,
                               CK_ULONG capacity, CK_ULONG* pulLength) {
    CK_ATTRIBUTE attribute{type, area, capacity};
    CK_RV rv = ReadAttributes(object, &attribute, 1);
    if (rv == CKR_OK && pulLength != nullptr) {
        *pulLength = attribute.ulValueLen;
    }
    return rv;
}

CK_RV CP11Inter::ReadIntoBuffers(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE firstType,
                                 tag_H_DATA* first, CK_ATTRIBUTE_TYPE secondType,
                                 tag_H_DATA* second) {
    CK_ATTRIBUTE attributes[2];
    tag_H_DATA* buffers[2];
    CK_ULONG count = 0;
    // Wanted outputs are packed to the front, and buffers keeps each one's target at the same
    // index. If only the second is wanted, it takes index 0 and count is 1.
    for (auto [type, buffer] : {std::pair{firstType, first}, std::pair{secondType, second}}) {
        if (IsWanted(buffer)) {
            attributes[count] = CK_ATTRIBUTE{type, buffer->pbData, buffer->dwDataLen};
            buffers[count++] = buffer;
        }
    }
    CK_RV rv = ReadAttributes(object, attributes, count);
    if (rv != CKR_OK) {
        return rv;
    }
    // Lengths are written back only after the whole read succeeded; on failure the callers'
    // dwDataLen values keep the room sizes.
    for (CK_ULONG i = 0; i < count; ++i) {
        buffers[i]->dwDataLen = static_cast<uint32_t>(attributes[i].ulValueLen);
    }
    return CKR_OK;
}

// Handles are collected first and the search is closed before anything is destroyed. CKR_OK says
// that the search worked, not that each object is gone, and one call handles at most kDeletionCap
// objects.
CK_RV CP11Inter::DestroyAll(CP11Template& templ) {
    CK_OBJECT_HANDLE objects[kDeletionCap] = {};
    CK_ULONG count = 0;
    CK_RV rv = FindObjects(templ, objects, kDeletionCap, &count);
    if (rv != CKR_OK) {
        return rv;
    }
    for (CK_ULONG i = 0; i < count; ++i) {
        (void)m_pFunctionList->C_DestroyObject(m_hSession, objects[i]);
    }
    return CKR_OK;
}

CK_RV CP11Inter::DestroyContainerObjects(CK_OBJECT_CLASS objectClass, const tag_H_DATA* name,
                                         uint8_t keySpec) {
    CP11Template templ;
    templ.AddULong(CKA_CLASS, objectClass).AddContainer(name, keySpec);
    return DestroyAll(templ);
}

// phObject may be null when the handle is not needed, and it is left untouched on failure.
CK_RV CP11Inter::Create(CP11Template& templ, CK_OBJECT_HANDLE* phObject) {
    CK_OBJECT_HANDLE object = 0;
    CK_RV rv =
        m_pFunctionList->C_CreateObject(m_hSession, templ.Attributes(), templ.Count(), &object);
    if (rv == CKR_OK && phObject != nullptr) {
        *phObject = object;
    }
    return rv;
}
