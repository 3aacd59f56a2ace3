// A PKCS#11 function list each of whose entries hands its call to Hooks:
//     template <auto Member, typename... Args>
//     static CK_RV Hooks::Forward(const char* name, Args... args);
// where Member is the entry's member of CK_FUNCTION_LIST (call the module with
// (module->*Member)(args...)) and name the function's name. C_GetFunctionList is the hooks'
// own Hooks::GetFunctionList, so that a caller asking the list again gets the forwarding one.
#pragma once

#include "contract/Pkcs11.h"

// Every function of CK_FUNCTION_LIST but C_GetFunctionList, in the list's order.
// clang-format off
#define UKEY_P11_FUNCTIONS(X) \
    X(C_Initialize) X(C_Finalize) X(C_GetInfo) X(C_GetSlotList) X(C_GetSlotInfo) \
    X(C_GetTokenInfo) X(C_GetMechanismList) X(C_GetMechanismInfo) X(C_InitToken) X(C_InitPIN) \
    X(C_SetPIN) X(C_OpenSession) X(C_CloseSession) X(C_CloseAllSessions) X(C_GetSessionInfo) \
    X(C_GetOperationState) X(C_SetOperationState) X(C_Login) X(C_Logout) X(C_CreateObject) \
    X(C_CopyObject) X(C_DestroyObject) X(C_GetObjectSize) X(C_GetAttributeValue) \
    X(C_SetAttributeValue) X(C_FindObjectsInit) X(C_FindObjects) X(C_FindObjectsFinal) \
    X(C_EncryptInit) X(C_Encrypt) X(C_EncryptUpdate) X(C_EncryptFinal) X(C_DecryptInit) \
    X(C_Decrypt) X(C_DecryptUpdate) X(C_DecryptFinal) X(C_DigestInit) X(C_Digest) \
    X(C_DigestUpdate) X(C_DigestKey) X(C_DigestFinal) X(C_SignInit) X(C_Sign) X(C_SignUpdate) \
    X(C_SignFinal) X(C_SignRecoverInit) X(C_SignRecover) X(C_VerifyInit) X(C_Verify) \
    X(C_VerifyUpdate) X(C_VerifyFinal) X(C_VerifyRecoverInit) X(C_VerifyRecover) \
    X(C_DigestEncryptUpdate) X(C_DecryptDigestUpdate) X(C_SignEncryptUpdate) \
    X(C_DecryptVerifyUpdate) X(C_GenerateKey) X(C_GenerateKeyPair) X(C_WrapKey) X(C_UnwrapKey) \
    X(C_DeriveKey) X(C_SeedRandom) X(C_GenerateRandom) X(C_GetFunctionStatus) \
    X(C_CancelFunction) X(C_WaitForSlotEvent)
// clang-format on

// True when two entries are the same member, for `if constexpr` in a hook.
template <auto First, auto Second>
inline constexpr bool kSameP11Function = false;
template <auto Member>
inline constexpr bool kSameP11Function<Member, Member> = true;

template <typename Hooks>
CK_FUNCTION_LIST P11ForwardingList(CK_VERSION version) {
    CK_FUNCTION_LIST list = {};
    list.version = version;
    list.C_GetFunctionList = &Hooks::GetFunctionList;
    // A generic lambda without captures turns into the entry's own function type.
#define UKEY_P11_FORWARD(name)                                                   \
    list.name = [](auto... args) -> CK_RV {                                      \
        return Hooks::template Forward<&CK_FUNCTION_LIST::name>(#name, args...); \
    };
    UKEY_P11_FUNCTIONS(UKEY_P11_FORWARD)
#undef UKEY_P11_FORWARD
    return list;
}
