// Outcome of a PIN check against a virtual key.
#pragma once

#include <cstdint>

namespace ukeysim {

struct PinResult {
    enum class Status {
        Ok,       // PIN accepted; tries reset to the maximum
        Wrong,    // PIN refused; remainingTries left (0 means it is blocked now)
        Blocked,  // no tries left; the PIN was not even compared
        NotSet,   // the key has no PIN to compare with
    };

    Status status = Status::Ok;
    uint8_t remainingTries = 0;
};

}  // namespace ukeysim
