// Identity of one plugging of a key into a slot. A pulled and re-plugged key gets a new
// stamp even in the same slot, so state tied to a plugging (a login) ends with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/store/KeyStore.h"

namespace ukeysim {

struct PlugStamp {
    uint32_t slotId = 0;
    std::string keyName;
    uint64_t inode = 0;      // of the slot file, which each plug writes anew
    int64_t modifiedNs = 0;  // its modification time

    // Nullopt when the slot holds no key.
    static std::optional<PlugStamp> probe(const KeyStore& store, uint32_t slotId);
    // Whether the slot still holds this plugging: its slot file is the same, which a look at
    // the file's identity tells without reading it.
    bool isCurrent(const KeyStore& store) const;

    bool operator==(const PlugStamp&) const = default;
};

}  // namespace ukeysim
