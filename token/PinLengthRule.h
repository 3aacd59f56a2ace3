// The lengths a PIN must keep on a key: the UKey's own rule, or on a standard token the
// lengths it reports (ulMinPinLen, ulMaxPinLen), bounded to what one PIN entry holds.
#pragma once

#include <cstdint>

#include "contract/TokenService.h"

struct PinLengthRule {
    static constexpr int kMakerMin = 6;
    static constexpr int kMakerMax = 16;
    // The longest PIN an entry takes, whatever a token reports.
    static constexpr int kLongest = 255;

    int minLength = kMakerMin;
    int maxLength = kMakerMax;

    // The rule of the key with this token information, for the token service in use.
    static PinLengthRule of(const _S_DEV_CONFIG& config);
    // What a standard token reports: 0 where it reports nothing.
    static PinLengthRule reported(uint32_t minLength, uint32_t maxLength);
};
