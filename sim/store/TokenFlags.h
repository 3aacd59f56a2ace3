// PKCS#11 token flags of a virtual key: the stored flags with the user and officer PIN bits
// derived from the key's PIN and tries, so both simulator libraries report the same.
#pragma once

#include <cstdint>

#include "sim/store/VirtualKey.h"

namespace ukeysim {

class TokenFlags {
public:
    static uint32_t of(const VirtualKey& key);
};

}  // namespace ukeysim
