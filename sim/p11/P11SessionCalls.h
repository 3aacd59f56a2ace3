// Session and login entry points. A login is the key's, shared by all its sessions in the
// process and by the token service's PIN login (LoginRegistry): the user's or the security
// officer's, never both.
#pragma once

#include <functional>
#include <string_view>

#include "contract/Pkcs11.h"
#include "sim/p11/P11Module.h"
#include "sim/store/LoginRegistry.h"
#include "sim/store/PinResult.h"

namespace ukeysim::p11 {

class P11Token;

class P11SessionCalls {
public:
    explicit P11SessionCalls(P11Module& module) : m_module(module) {}

    CK_RV openSession(CK_SLOT_ID slotId, CK_FLAGS flags, CK_SESSION_HANDLE_PTR session);
    // Closing the module's last session on a key ends the module's login there.
    CK_RV closeSession(CK_SESSION_HANDLE session);
    CK_RV closeAllSessions(CK_SLOT_ID slotId);
    CK_RV getSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info);
    // C_GetFunctionStatus and C_CancelFunction: no function runs in parallel.
    CK_RV functionStatus(CK_SESSION_HANDLE session);

    CK_RV login(CK_SESSION_HANDLE session, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pin,
                CK_ULONG pinLength);
    CK_RV logout(CK_SESSION_HANDLE session);
    // The officer's PIN while the officer is logged in, else the user's.
    CK_RV setPin(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLength,
                 CK_UTF8CHAR_PTR newPin, CK_ULONG newLength);
    // The officer sets a new user PIN; its tries start over, so this unblocks it.
    CK_RV initPin(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR pin, CK_ULONG pinLength);

    static CK_RV rvOf(const PinResult& result);

private:
    // Throws CKR_OPERATION_NOT_INITIALIZED for CKU_CONTEXT_SPECIFIC (no key asks for it),
    // CKR_USER_TYPE_INVALID for an unknown type.
    static LoginRegistry::Role roleOf(CK_USER_TYPE userType);
    // Throws CKR_USER_TYPE_INVALID when the key has no officer, CKR_SESSION_READ_ONLY_EXISTS
    // while a read-only session is open on it.
    void requireOfficerLogin(P11Token& token) const;
    // Throws CKR_PIN_LEN_RANGE for a new PIN the key would refuse.
    static void requirePinLength(const P11Token& token, CK_ULONG length);
    PinResult onKey(const P11Token& token, const std::function<PinResult(VirtualKey&)>& check);

    P11Module& m_module;
};

}  // namespace ukeysim::p11
