#include "sim/token/TokenPinGate.h"

#include "contract/TokenService.h"
#include "sim/store/LoginRegistry.h"
#include "sim/store/PlugStamp.h"
#include "sim/store/StoreError.h"
#include "sim/token/TokenCodes.h"

namespace ukeysim::token {

namespace {

uint32_t codeOfStoreError(const StoreError& error) {
    switch (error.kind()) {
        case StoreError::Kind::NotFound:
            return TOKEN_ERR_REMOVED;
        case StoreError::Kind::BadInput:
            return kErrInvalidArgument;
        default:
            return TOKEN_ERR_DEVICE;
    }
}

}  // namespace

uint32_t TokenPinGate::codeOf(const PinResult& result) {
    switch (result.status) {
        case PinResult::Status::Ok:
            return kOk;
        case PinResult::Status::Wrong:
            return TOKEN_ERR_PIN_WRONG_BASE + (result.remainingTries & 0x0F);
        case PinResult::Status::Blocked:
            return TOKEN_ERR_PIN_BLOCKED;
        case PinResult::Status::NotSet:
            break;
    }
    // Nothing to compare a PIN with: the key cannot do what was asked.
    return TOKEN_ERR_DEVICE;
}

uint32_t TokenPinGate::login(uint32_t slotId, std::string_view pin) {
    const std::optional<PlugStamp> stamp = PlugStamp::probe(m_store, slotId);
    if (!stamp) {
        return TOKEN_ERR_REMOVED;
    }
    try {
        const PinResult result = m_store.verifyPin(slotId, pin);
        if (result.status == PinResult::Status::Ok) {
            LoginRegistry::instance().login(*stamp);
        }
        return codeOf(result);
    } catch (const StoreError& error) {
        return codeOfStoreError(error);
    }
}

uint32_t TokenPinGate::setPin(uint32_t slotId, std::string_view oldPin, std::string_view newPin) {
    try {
        return codeOf(m_store.changePin(slotId, oldPin, newPin));
    } catch (const StoreError& error) {
        return codeOfStoreError(error);
    }
}

}  // namespace ukeysim::token
