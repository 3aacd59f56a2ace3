// Session and login entry points. The user login is the key's, shared by all its sessions
// in the process and by the token service's PIN login (LoginRegistry).
#pragma once

#include <string_view>

#include "contract/Pkcs11.h"
#include "sim/p11/P11Module.h"
#include "sim/store/PinResult.h"

namespace ukeysim::p11 {

class P11SessionCalls {
public:
    explicit P11SessionCalls(P11Module& module) : m_module(module) {}

    CK_RV openSession(CK_SLOT_ID slotId, CK_FLAGS flags, CK_SESSION_HANDLE_PTR session);
    CK_RV closeSession(CK_SESSION_HANDLE session);
    CK_RV closeAllSessions(CK_SLOT_ID slotId);
    CK_RV getSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info);
    CK_RV login(CK_SESSION_HANDLE session, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pin,
                CK_ULONG pinLength);
    CK_RV logout(CK_SESSION_HANDLE session);
    CK_RV setPin(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLength,
                 CK_UTF8CHAR_PTR newPin, CK_ULONG newLength);

    static CK_RV rvOf(const PinResult& result);

private:
    P11Module& m_module;
};

}  // namespace ukeysim::p11
