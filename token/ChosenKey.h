// The key the user chose in a slot: the slot id and the key's serial number when it was
// chosen. While a dialog or the PIN pad is open the key can be pulled and another plugged
// into the same slot, and the window's key list follows only once that device event has
// been handled; so whether the slot still holds the chosen key is read from the token
// service afresh, never from the list.
#pragma once

#include <array>
#include <cstdint>

#include "contract/TokenService.h"

class CMivraTokenItem;

class ChosenKey {
public:
    // config: the key's token information as read when it was chosen.
    ChosenKey(uint32_t slotID, const _S_DEV_CONFIG& config);
    explicit ChosenKey(const CMivraTokenItem& key);

    uint32_t slotID() const { return m_slotID; }
    // Whether the slot holds the chosen key now; false when the slot cannot be read.
    bool stillInSlot() const;

private:
    uint32_t m_slotID;
    std::array<uint8_t, sizeof(_TOKEN_P11INTO::serialNumber)> m_serialNumber;
};
