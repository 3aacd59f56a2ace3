// One reading of a plugged key, with its objects found by id in constant time: a client
// reads attributes object by object, and a key may hold thousands.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "sim/store/VirtualKey.h"

namespace ukeysim::p11 {

class P11KeySnapshot {
public:
    explicit P11KeySnapshot(VirtualKey key);
    P11KeySnapshot(const P11KeySnapshot&) = delete;
    P11KeySnapshot& operator=(const P11KeySnapshot&) = delete;

    const VirtualKey& key() const { return m_key; }
    // Null when the key holds no object of that id.
    const KeyObject* object(uint64_t id) const;

private:
    const VirtualKey m_key;
    std::unordered_map<uint64_t, const KeyObject*> m_byId;
};

}  // namespace ukeysim::p11
