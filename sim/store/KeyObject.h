// One PKCS#11 object on a virtual key: a handle-stable id and its attributes, each a type
// (CK_ATTRIBUTE_TYPE) mapped to the attribute's raw bytes exactly as a PKCS#11 client sees
// them (CK_ULONG and CK_BBOOL values in host layout, as the LP64 module hands them out).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace ukeysim {

using Bytes = std::vector<uint8_t>;
using AttributeType = unsigned long;  // CK_ATTRIBUTE_TYPE
using AttributeMap = std::map<AttributeType, Bytes>;

class KeyObject {
public:
    // Vendor attributes of the key's object layout.
    static constexpr AttributeType kVendorByte = 0x80000002;     // 1 byte, private keys
    static constexpr AttributeType kKeySpec = 0x80000003;        // 1 byte, 1 or 2
    static constexpr AttributeType kContainerName = 0x80000004;  // name bytes, no NUL
    static constexpr AttributeType kVendorNumber = 0x80000006;   // 8 bytes, private keys

    // Private key material as PKCS#8 DER, for signing and decryption inside the simulator.
    // Internal attributes are never reported to a PKCS#11 client.
    static constexpr AttributeType kInternalPkcs8 = 0x8D5A0001;
    static bool isInternal(AttributeType type) { return type == kInternalPkcs8; }

    KeyObject() = default;
    KeyObject(uint64_t id, AttributeMap attributes);

    // Never 0; unique within its key and never reused there.
    uint64_t id() const { return m_id; }
    const AttributeMap& attributes() const { return m_attributes; }

    bool has(AttributeType type) const;
    // Null when the attribute is absent.
    const Bytes* get(AttributeType type) const;
    void set(AttributeType type, Bytes value);
    void erase(AttributeType type);

    // CK_ULONG / CK_BBOOL views; nullopt when absent or of the wrong width.
    std::optional<unsigned long> getULong(AttributeType type) const;
    std::optional<bool> getBool(AttributeType type) const;

    // True when every attribute of the template is present with exactly those bytes.
    bool matches(const AttributeMap& templ) const;

    // Value builders for the attribute map.
    static Bytes ulongValue(unsigned long value);
    static Bytes boolValue(bool value);
    static Bytes textValue(std::string_view text);

private:
    uint64_t m_id = 0;
    AttributeMap m_attributes;
};

}  // namespace ukeysim
