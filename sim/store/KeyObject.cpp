/*
 * Keeps the attributes of an object as raw bytes in a map; the typed getters and the value
 * builders convert at the edge, in host byte order. Searches go through matches, which compares
 * bytes and not meanings.
 */
#include "sim/store/KeyObject.h"

#include <cstring>

namespace ukeysim {

KeyObject::KeyObject(uint64_t id, AttributeMap attributes)
    : m_id(id), m_attributes(std::move(attributes)) {}

bool KeyObject::has(AttributeType type) const {
    return m_attributes.contains(type);
}

const Bytes* KeyObject::get(AttributeType type) const {
    const auto it = m_attributes.find(type);
    // Points into the map: it stays valid while other attributes change, but not once this one is
    // erased.
    return it == m_attributes.end() ? nullptr : &it->second;
}

void KeyObject::set(AttributeType type, Bytes value) {
    m_attributes[type] = std::move(value);
}

void KeyObject::erase(AttributeType type) {
    m_attributes.erase(type);
}

std::optional<unsigned long> KeyObject::getULong(AttributeType type) const {
    const Bytes* value = get(type);
    // A width other than the host's, such as 4 bytes where unsigned long has 8, counts as no
    // value.
    if (value == nullptr || value->size() != sizeof(unsigned long)) {
        return std::nullopt;
    }
    unsigned long out = 0;
    std::memcpy(&out, value->data(), sizeof out);
    return out;
}

std::optional<bool> KeyObject::getBool(AttributeType type) const {
    const Bytes* value = get(type);
    if (value == nullptr || value->size() != 1) {
        return std::nullopt;
    }
    // Any non-zero byte reads as true, but matches finds only the 1 that boolValue writes.
    return (*value)[0] != 0;
}

bool KeyObject::matches(const AttributeMap& templ) const {
    // An empty template matches every object.
    for (const auto& [type, wanted] : templ) {
        const Bytes* value = get(type);
        if (value == nullptr || *value != wanted) {
            return false;
        }
    }
    return true;
}

Bytes KeyObject::ulongValue(unsigned long value) {
    Bytes out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

Bytes KeyObject::boolValue(bool value) {
    return Bytes{static_cast<uint8_t>(value ? 1 : 0)};
}

Bytes KeyObject::textValue(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace ukeysim
