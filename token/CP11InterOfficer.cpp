// The security officer's part of the binding: unblocking the user PIN.
#include "token/CP11Inter.h"
#include "token/CP11SlotSessions.h"

uint32_t CP11Inter::LoginSO(const tag_H_DATA* soPin) {
    if (CK_RV rv = CheckCall(IsReadable(soPin))) {
        return Result(rv);
    }
    CK_SESSION_INFO info = {};
    if (m_pFunctionList->C_GetSessionInfo(m_hSession, &info) == CKR_OK) {
        CP11SlotSessions::Instance().Release(m_pFunctionList, info.slotID);
    }
    CK_RV rv = m_pFunctionList->C_Login(m_hSession, CKU_SO, soPin->pbData, soPin->dwDataLen);
    // Some modules count read-only sessions of their other tokens too (opencryptoki's
    // software token): those are closed as well.
    if (rv == CKR_SESSION_READ_ONLY_EXISTS) {
        CP11SlotSessions::Instance().ReleaseAll(m_pFunctionList);
        rv = m_pFunctionList->C_Login(m_hSession, CKU_SO, soPin->pbData, soPin->dwDataLen);
    }
    if (rv == CKR_USER_ANOTHER_ALREADY_LOGGED_IN) {
        (void)m_pFunctionList->C_Logout(m_hSession);
        rv = m_pFunctionList->C_Login(m_hSession, CKU_SO, soPin->pbData, soPin->dwDataLen);
    }
    return Result(rv);
}

// PKCS#11 accepts C_InitPIN only while the officer is logged in, so LoginSO must succeed first.
uint32_t CP11Inter::InitPIN(const tag_H_DATA* newPin) {
    if (CK_RV rv = CheckCall(IsReadable(newPin))) {
        return Result(rv);
    }
    return Result(m_pFunctionList->C_InitPIN(m_hSession, newPin->pbData, newPin->dwDataLen));
}
