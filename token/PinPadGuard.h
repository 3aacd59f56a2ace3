// The token service's PIN calls as the PIN pad's callbacks, held to one key. The pad hands
// its callbacks no context, so the key is the one of the guard alive on the calling thread
// (pad sessions are modal: one at a time). While the guard lives, a PIN typed for that key
// reaches the token service only while its slot still holds it: a key plugged into the same
// slot meanwhile neither gets logged in nor counts a wrong PIN.
#pragma once

#include <cstdint>

#include "token/ChosenKey.h"

class PinPadGuard {
public:
    explicit PinPadGuard(const ChosenKey& key);
    ~PinPadGuard();
    PinPadGuard(const PinPadGuard&) = delete;
    PinPadGuard& operator=(const PinPadGuard&) = delete;

    // TOKEN_ERR_REMOVED without a guard or once the slot no longer holds the key.
    static uint32_t Login(uint32_t slotId, const uint8_t* pin, uint32_t pinLen);
    static uint32_t SetPIN(uint32_t slotId, const uint8_t* oldPin, uint32_t oldLen,
                           const uint8_t* newPin, uint32_t newLen);

private:
    static bool SlotHoldsKey();

    const ChosenKey* const m_previous;
};
