#include "sim/p11/P11KeySnapshot.h"

namespace ukeysim::p11 {

P11KeySnapshot::P11KeySnapshot(VirtualKey key) : m_key(std::move(key)) {
    m_byId.reserve(m_key.objects.size());
    for (const KeyObject& object : m_key.objects) {
        m_byId.emplace(object.id(), &object);
    }
}

const KeyObject* P11KeySnapshot::object(uint64_t id) const {
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

}  // namespace ukeysim::p11
