#include "sim/p11/P11SessionCalls.h"

#include "sim/p11/P11Error.h"
#include "sim/p11/P11Token.h"
#include "sim/store/LoginRegistry.h"
#include "sim/store/StoreError.h"

namespace ukeysim::p11 {

namespace {

std::string_view pinText(CK_UTF8CHAR_PTR pin, CK_ULONG length) {
    return {reinterpret_cast<const char*>(pin), length};
}

}  // namespace

CK_RV P11SessionCalls::rvOf(const PinResult& result) {
    switch (result.status) {
        case PinResult::Status::Ok:
            return CKR_OK;
        case PinResult::Status::Wrong:
            return result.remainingTries == 0 ? CKR_PIN_LOCKED : CKR_PIN_INCORRECT;
        case PinResult::Status::Blocked:
            return CKR_PIN_LOCKED;
        case PinResult::Status::NotSet:
            break;
    }
    return CKR_USER_PIN_NOT_INITIALIZED;
}

CK_RV P11SessionCalls::openSession(CK_SLOT_ID slotId, CK_FLAGS flags,
                                   CK_SESSION_HANDLE_PTR session) {
    if (session == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    const std::optional<PlugStamp> stamp =
        slotId > UINT32_MAX ? std::nullopt
                            : PlugStamp::probe(m_module.store(), static_cast<uint32_t>(slotId));
    if (!stamp) {
        return CKR_SLOT_ID_INVALID;
    }
    // The vendor bits (0x80010000) are accepted and mean nothing here.
    if ((flags & CKF_SERIAL_SESSION) == 0) {
        return CKR_SESSION_PARALLEL_NOT_SUPPORTED;
    }
    *session = m_module.sessions().open(*stamp, flags);
    return CKR_OK;
}

CK_RV P11SessionCalls::closeSession(CK_SESSION_HANDLE session) {
    return m_module.sessions().close(session) ? CKR_OK : CKR_SESSION_HANDLE_INVALID;
}

CK_RV P11SessionCalls::closeAllSessions(CK_SLOT_ID slotId) {
    if (slotId > UINT32_MAX || !PlugStamp::probe(m_module.store(), static_cast<uint32_t>(slotId))) {
        return CKR_SLOT_ID_INVALID;
    }
    m_module.sessions().closeSlot(slotId);
    return CKR_OK;
}

CK_RV P11SessionCalls::getSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info) {
    if (info == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    const bool readWrite = token.session().isReadWrite();
    info->slotID = token.session().slotId();
    info->flags = token.session().flags();
    info->ulDeviceError = 0;
    if (token.isLoggedIn()) {
        info->state = readWrite ? CKS_RW_USER_FUNCTIONS : CKS_RO_USER_FUNCTIONS;
    } else {
        info->state = readWrite ? CKS_RW_PUBLIC_SESSION : CKS_RO_PUBLIC_SESSION;
    }
    return CKR_OK;
}

CK_RV P11SessionCalls::login(CK_SESSION_HANDLE session, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pin,
                             CK_ULONG pinLength) {
    // No protected authentication path: the PIN always comes with the call.
    if (pin == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    // The keys have a user PIN only.
    if (userType != CKU_USER) {
        return CKR_USER_TYPE_INVALID;
    }
    if (token.isLoggedIn()) {
        return CKR_USER_ALREADY_LOGGED_IN;
    }
    const PlugStamp& stamp = token.session().stamp();
    const CK_RV rv = rvOf(m_module.store().verifyPin(stamp.slotId, pinText(pin, pinLength)));
    if (rv == CKR_OK) {
        LoginRegistry::instance().login(stamp);
    }
    return rv;
}

CK_RV P11SessionCalls::logout(CK_SESSION_HANDLE session) {
    P11Token token(m_module, session);
    if (!token.isLoggedIn()) {
        return CKR_USER_NOT_LOGGED_IN;
    }
    LoginRegistry::instance().logout(token.session().slotId());
    return CKR_OK;
}

CK_RV P11SessionCalls::setPin(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLength,
                              CK_UTF8CHAR_PTR newPin, CK_ULONG newLength) {
    if ((oldPin == nullptr && oldLength > 0) || newPin == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    token.requireReadWrite();
    try {
        return rvOf(m_module.store().changePin(token.session().slotId(), pinText(oldPin, oldLength),
                                               pinText(newPin, newLength)));
    } catch (const StoreError& error) {
        if (error.kind() == StoreError::Kind::BadInput) {
            return CKR_PIN_LEN_RANGE;
        }
        throw;
    }
}

}  // namespace ukeysim::p11
