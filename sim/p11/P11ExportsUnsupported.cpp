// Entry points of the standard that the simulated key does not offer.
#include "contract/Pkcs11.h"
#include "sim/p11/P11Export.h"
#include "sim/p11/P11Guard.h"

namespace {

// Not offered, but like every entry it answers only an initialised module.
CK_RV notSupported() {
    // The guard checks first and runs the lambda second, so before C_Initialize the caller gets
    // CKR_CRYPTOKI_NOT_INITIALIZED and afterwards CKR_FUNCTION_NOT_SUPPORTED.
    return ukeysim::p11::P11Guard::run([] { return CKR_FUNCTION_NOT_SUPPORTED; });
}

}  // namespace

// The parameters are unnamed because none is looked at, here and in the entries below. An unknown
// slot or a null pointer therefore gives the same answer as valid arguments.
P11_EXPORT CK_RV C_InitToken(CK_SLOT_ID, CK_UTF8CHAR_PTR, CK_ULONG, CK_UTF8CHAR_PTR) {
    return notSupported();
}
// The output length is left as the caller set it, so only the return code tells that no state was
// saved.
P11_EXPORT CK_RV C_GetOperationState(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR) {
    return notSupported();
}
P11_EXPORT CK_RV C_SetOperationState(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_OBJECT_HANDLE,
                                     CK_OBJECT_HANDLE) {
    return notSupported();
}
// Encryption works only in one piece, through C_EncryptInit and C_Encrypt. This entry does not
// touch the session, so an operation begun by C_EncryptInit is neither fed nor ended by calling
// it.
P11_EXPORT CK_RV C_EncryptUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                 CK_ULONG_PTR) {
    return notSupported();
}
P11_EXPORT CK_RV C_EncryptFinal(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR) {
    return notSupported();
}
// The same holds for decryption: C_DecryptInit must be followed by C_Decrypt with the whole input.
P11_EXPORT CK_RV C_DecryptUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                 CK_ULONG_PTR) {
    return notSupported();
}
P11_EXPORT CK_RV C_DecryptFinal(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR) {
    return notSupported();
}
// With the init refused, no digest can be started, and the other digest entries refuse on their
// own without looking for an active one.
P11_EXPORT CK_RV C_DigestInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR) {
    return notSupported();
}
P11_EXPORT CK_RV C_Digest(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR, CK_ULONG_PTR) {
    return notSupported();
}
P11_EXPORT CK_RV C_DigestUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG) {
    return notSupported();
}
P11_EXPORT CK_RV C_DigestKey(CK_SESSION_HANDLE, CK_OBJECT_HANDLE) {
    return notSupported();
}
P11_EXPORT CK_RV C_DigestFinal(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG_PTR) {
    return notSupported();
}
// Signatures with recovery are refused at every step, while plain signing through C_SignInit is
// offered.
P11_EXPORT CK_RV C_SignRecoverInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE) {
    return notSupported();
}
P11_EXPORT CK_RV C_SignRecover(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                               CK_ULONG_PTR) {
    return notSupported();
}
P11_EXPORT CK_RV C_VerifyRecoverInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE) {
    return notSupported();
}
P11_EXPORT CK_RV C_VerifyRecover(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                 CK_ULONG_PTR) {
    return notSupported();
}
// This and the next three entries would each advance two operations in one call. They refuse even
// where both halves exist alone, as with C_Sign and C_Encrypt.
P11_EXPORT CK_RV C_DigestEncryptUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                       CK_ULONG_PTR) {
    return notSupported();
}
P11_EXPORT CK_RV C_DecryptDigestUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                       CK_ULONG_PTR) {
    return notSupported();
}
P11_EXPORT CK_RV C_SignEncryptUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                     CK_ULONG_PTR) {
    return notSupported();
}
P11_EXPORT CK_RV C_DecryptVerifyUpdate(CK_SESSION_HANDLE, CK_BYTE_PTR, CK_ULONG, CK_BYTE_PTR,
                                       CK_ULONG_PTR) {
    return notSupported();
}
// Nothing is written to the output buffer or its length, so a size query with a null buffer fails
// as well.
P11_EXPORT CK_RV C_WrapKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE,
                           CK_BYTE_PTR, CK_ULONG_PTR) {
    return notSupported();
}
// No object is created and the handle output stays unset. Keys come into being through
// C_CreateObject, C_GenerateKey or C_GenerateKeyPair.
P11_EXPORT CK_RV C_UnwrapKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE, CK_BYTE_PTR,
                             CK_ULONG, CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR) {
    return notSupported();
}
P11_EXPORT CK_RV C_DeriveKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR, CK_OBJECT_HANDLE,
                             CK_ATTRIBUTE_PTR, CK_ULONG, CK_OBJECT_HANDLE_PTR) {
    return notSupported();
}
