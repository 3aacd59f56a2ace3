#include "token/PinLengthRule.h"

#include <algorithm>

#include "token/ITokenService.h"

PinLengthRule PinLengthRule::of(const _S_DEV_CONFIG& config) {
    if (!ITokenService::Current().IsStandard()) {
        return {};
    }
    const _TOKEN_P11INTO& info = config.appInfoRW.p11Info;
    return reported(info.minPinLen, info.maxPinLen);
}

PinLengthRule PinLengthRule::reported(uint32_t minLength, uint32_t maxLength) {
    // An unreported or oversized limit is no limit of ours; an empty PIN is never one.
    const int longest = maxLength == 0 || maxLength > static_cast<uint32_t>(kLongest)
                            ? kLongest
                            : static_cast<int>(maxLength);
    const int shortest =
        std::clamp(static_cast<int>(std::min<uint32_t>(minLength, kLongest)), 1, longest);
    return {shortest, longest};
}
