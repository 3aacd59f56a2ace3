/*
 * Keeps the guarded key in a per-thread pointer that the static PIN callbacks read before they
 * forward anything to the token service.
 */
#include "token/PinPadGuard.h"

#include "token/ITokenService.h"

namespace {

thread_local const ChosenKey* t_guardedKey = nullptr;

}  // namespace

// Holds the key's address, not a copy, so the key must outlive the guard; nested guards restore
// the outer key as they end.
PinPadGuard::PinPadGuard(const ChosenKey& key) : m_previous(t_guardedKey) {
    t_guardedKey = &key;
}

PinPadGuard::~PinPadGuard() {
    t_guardedKey = m_previous;
}

bool PinPadGuard::SlotHoldsKey() {
    return t_guardedKey != nullptr && t_guardedKey->stillInSlot();
}

uint32_t PinPadGuard::Login(uint32_t slotId, const uint8_t* pin, uint32_t pinLen) {
    return SlotHoldsKey() ? ITokenService::Current().Login(slotId, pin, pinLen) : TOKEN_ERR_REMOVED;
}

uint32_t PinPadGuard::SetPIN(uint32_t slotId, const uint8_t* oldPin, uint32_t oldLen,
                             const uint8_t* newPin, uint32_t newLen) {
    return SlotHoldsKey() ? ITokenService::Current().SetPIN(slotId, oldPin, oldLen, newPin, newLen)
                          : TOKEN_ERR_REMOVED;
}
