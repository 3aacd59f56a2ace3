#include "sim/p11/P11SessionCalls.h"

#include "sim/p11/P11Error.h"
#include "sim/p11/P11Token.h"

namespace ukeysim::p11 {

namespace {

using Role = LoginRegistry::Role;

std::string_view pinText(CK_UTF8CHAR_PTR pin, CK_ULONG length) {
    return {reinterpret_cast<const char*>(pin), length};
}

}  // namespace

CK_RV P11SessionCalls::rvOf(const PinResult& result) {
    switch (result.status) {
        case PinResult::Status::Ok:
            return CKR_OK;
        case PinResult::Status::Wrong:
            // A wrong PIN that used up the last try already reports the lock: Wrong with 0 tries
            // left gives CKR_PIN_LOCKED, with 2 left CKR_PIN_INCORRECT.
            return result.remainingTries == 0 ? CKR_PIN_LOCKED : CKR_PIN_INCORRECT;
        case PinResult::Status::Blocked:
            return CKR_PIN_LOCKED;
        case PinResult::Status::NotSet:
            break;
    }
    return CKR_USER_PIN_NOT_INITIALIZED;
}

LoginRegistry::Role P11SessionCalls::roleOf(CK_USER_TYPE userType) {
    switch (userType) {
        case CKU_USER:
            return Role::User;
        case CKU_SO:
            return Role::Officer;
        case CKU_CONTEXT_SPECIFIC:
            throw P11Error(CKR_OPERATION_NOT_INITIALIZED);
        default:
            throw P11Error(CKR_USER_TYPE_INVALID);
    }
}

void P11SessionCalls::requireOfficerLogin(P11Token& token) const {
    if (!token.key().soPin) {
        throw P11Error(CKR_USER_TYPE_INVALID);
    }
    const PlugStamp& stamp = token.session().stamp();
    // The table counts all sessions or only read-write ones, so a read-only session shows as a
    // difference: 3 open with 2 read-write means one is read-only, and the officer is refused.
    if (m_module.sessions().countOn(stamp, false) > m_module.sessions().countOn(stamp, true)) {
        throw P11Error(CKR_SESSION_READ_ONLY_EXISTS);
    }
}

void P11SessionCalls::requirePinLength(const P11Token& token, CK_ULONG length) {
    // Both limits are inclusive. Only setPin and initPin check a new PIN here; login passes its
    // PIN on at any length.
    if (length < token.key().minPinLength || length > token.key().maxPinLength) {
        throw P11Error(CKR_PIN_LEN_RANGE);
    }
}

PinResult P11SessionCalls::onKey(const P11Token& token,
                                 const std::function<PinResult(VirtualKey&)>& check) {
    // The callback given to modifySlot stores its outcome in this local, which is how the
    // PinResult gets back to the caller.
    PinResult result;
    m_module.store().modifySlot(token.session().slotId(),
                                [&](VirtualKey& key) { result = check(key); });
    return result;
}

CK_RV P11SessionCalls::openSession(CK_SLOT_ID slotId, CK_FLAGS flags,
                                   CK_SESSION_HANDLE_PTR session) {
    if (session == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    const PlugStamp stamp = m_module.slots().require(m_module.store(), slotId);
    // The vendor bits (0x80010000) are accepted and mean nothing here.
    if ((flags & CKF_SERIAL_SESSION) == 0) {
        return CKR_SESSION_PARALLEL_NOT_SUPPORTED;
    }
    if ((flags & CKF_RW_SESSION) == 0 && LoginRegistry::instance().roleOf(stamp) == Role::Officer) {
        return CKR_SESSION_READ_WRITE_SO_EXISTS;
    }
    *session = m_module.sessions().open(stamp, flags);
    return CKR_OK;
}

CK_RV P11SessionCalls::closeSession(CK_SESSION_HANDLE session) {
    const P11Session* open = m_module.sessions().find(session);
    if (open == nullptr) {
        return CKR_SESSION_HANDLE_INVALID;
    }
    // A copy, not a reference: close destroys the session that open points to, and the stamp is
    // still needed for the count and the registry.
    const PlugStamp stamp = open->stamp();
    m_module.sessions().close(session);
    // Counted after the close, so 0 means this was the last session on that plugging, read-only
    // ones included.
    if (m_module.sessions().countOn(stamp, false) == 0) {
        LoginRegistry::instance().endSessionLogin(stamp);
    }
    return CKR_OK;
}

CK_RV P11SessionCalls::closeAllSessions(CK_SLOT_ID slotId) {
    // The sessions of a pulled key are closed all the same.
    const std::optional<PlugStamp> stamp = m_module.slots().probe(m_module.store(), slotId);
    m_module.sessions().closeSlot(slotId);
    if (stamp) {
        LoginRegistry::instance().endSessionLogin(*stamp);
    }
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
    const std::optional<Role> role = token.role();
    // The officer has a read-write state only, so readWrite is not consulted here.
    if (role == Role::Officer) {
        info->state = CKS_RW_SO_FUNCTIONS;
    } else if (role == Role::User) {
        info->state = readWrite ? CKS_RW_USER_FUNCTIONS : CKS_RO_USER_FUNCTIONS;
    } else {
        info->state = readWrite ? CKS_RW_PUBLIC_SESSION : CKS_RO_PUBLIC_SESSION;
    }
    return CKR_OK;
}

CK_RV P11SessionCalls::functionStatus(CK_SESSION_HANDLE session) {
    P11Token token(m_module, session);
    return CKR_FUNCTION_NOT_PARALLEL;
}

CK_RV P11SessionCalls::login(CK_SESSION_HANDLE session, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pin,
                             CK_ULONG pinLength) {
    // No protected authentication path: the PIN always comes with the call.
    if (pin == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    const Role role = roleOf(userType);
    // Any existing login ends the call before the PIN is looked at, so a repeated login cannot use
    // up a try.
    if (const std::optional<Role> current = token.role()) {
        return *current == role ? CKR_USER_ALREADY_LOGGED_IN : CKR_USER_ANOTHER_ALREADY_LOGGED_IN;
    }
    if (role == Role::Officer) {
        requireOfficerLogin(token);
    }
    const std::string_view text = pinText(pin, pinLength);
    const CK_RV rv = rvOf(onKey(token, [&](VirtualKey& key) {
        return role == Role::Officer ? key.verifySoPin(text) : key.verifyPin(text);
    }));
    // The registry learns of the login only once the key has accepted the PIN; any other result
    // leaves the role as it was.
    if (rv == CKR_OK) {
        LoginRegistry::instance().loginSession(token.session().stamp(), role);
    }
    return rv;
}

CK_RV P11SessionCalls::logout(CK_SESSION_HANDLE session) {
    P11Token token(m_module, session);
    if (!token.role()) {
        return CKR_USER_NOT_LOGGED_IN;
    }
    LoginRegistry::instance().logout(token.session().slotId());
    return CKR_OK;
}

CK_RV P11SessionCalls::setPin(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLength,
                              CK_UTF8CHAR_PTR newPin, CK_ULONG newLength) {
    // A null old PIN of length 0 passes as empty text and is left to the key to judge. A null new
    // PIN is refused whatever its length.
    if ((oldPin == nullptr && oldLength > 0) || newPin == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    token.requireReadWrite();
    requirePinLength(token, newLength);
    const std::string_view from = pinText(oldPin, oldLength);
    const std::string_view to = pinText(newPin, newLength);
    // With no login at all this is false, so the user's PIN is changed without a prior login; the
    // old PIN goes to the key along with the new one.
    const bool officer = token.role() == Role::Officer;
    return rvOf(onKey(token, [&](VirtualKey& key) {
        return officer ? key.changeSoPin(from, to) : key.changePin(from, to);
    }));
}

CK_RV P11SessionCalls::initPin(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR pin, CK_ULONG pinLength) {
    if (pin == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    P11Token token(m_module, session);
    // A user login gets the same answer as no login, since only the officer may go on.
    if (token.role() != Role::Officer) {
        return CKR_USER_NOT_LOGGED_IN;
    }
    requirePinLength(token, pinLength);
    return rvOf(onKey(token, [&](VirtualKey& key) {
        key.resetPin(pinText(pin, pinLength));
        // Built by hand to suit onKey. rvOf looks at the tries only for Wrong, so this always
        // becomes CKR_OK.
        return PinResult{PinResult::Status::Ok, key.remainingTries};
    }));
}

}  // namespace ukeysim::p11
