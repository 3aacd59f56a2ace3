// Identity of one plugging of a key into a slot. A pulled and re-plugged key gets a new
// stamp even in the same slot, so state tied to a plugging (a login) ends with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "sim/store/KeyStore.h"

namespace ukeysim {

struct PlugStamp {
    uint32_t slotId = 0;
    std::string keyName;
    uint64_t inode = 0;      // of the slot file, which each plug writes anew
    int64_t modifiedNs = 0;  // its modification time
    // Named once here: a module checks both on every call.
    std::filesystem::path slotFile;
    std::filesystem::path keyFile;

    // Nullopt when the slot holds no key.
    static std::optional<PlugStamp> probe(const KeyStore& store, uint32_t slotId);
    // Whether the slot still holds this plugging: its slot file is the same, which a look at
    // the file's identity tells without reading it.
    bool isCurrent() const;

    // The files follow from the slot and the key name.
    bool operator==(const PlugStamp& other) const {
        return slotId == other.slotId && keyName == other.keyName && inode == other.inode &&
               modifiedNs == other.modifiedNs;
    }
};

}  // namespace ukeysim
