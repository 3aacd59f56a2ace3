// PIN login and PIN change on a plugged key, with the token service's result codes.
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/store/KeyStore.h"
#include "sim/store/PinResult.h"

namespace ukeysim::token {

class TokenPinGate {
public:
    explicit TokenPinGate(KeyStore& store) : m_store(store) {}

    // A right PIN logs the key's sessions of this process in (see LoginRegistry).
    uint32_t login(uint32_t slotId, std::string_view pin);
    // An empty old PIN is accepted while the key's PIN was never set.
    uint32_t setPin(uint32_t slotId, std::string_view oldPin, std::string_view newPin);

    static uint32_t codeOf(const PinResult& result);

private:
    KeyStore& m_store;
};

}  // namespace ukeysim::token
