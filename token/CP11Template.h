// A PKCS#11 attribute template that owns the scalar values its attributes point at, so a
// template is built in one expression. Byte ranges (names, values) are only referenced and
// must outlive the template.
#pragma once

#include "contract/Pkcs11.h"

#include <array>
#include <cstdint>

#include "token/tag_H_DATA.h"

class CP11Template {
public:
    static constexpr size_t kMaxAttributes = 16;

    CP11Template() = default;
    CP11Template(const CP11Template&) = delete;
    CP11Template& operator=(const CP11Template&) = delete;

    CP11Template& AddULong(CK_ATTRIBUTE_TYPE type, CK_ULONG value);
    // CK_BBOOL values and one-byte vendor attributes.
    CP11Template& AddByte(CK_ATTRIBUTE_TYPE type, uint8_t value);
    CP11Template& AddU32(CK_ATTRIBUTE_TYPE type, uint32_t value);
    CP11Template& AddBytes(CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG length);
    // A null range gives an empty value.
    CP11Template& AddData(CK_ATTRIBUTE_TYPE type, const tag_H_DATA* data);
    // The two attributes that place an object in a container: key spec and container name.
    CP11Template& AddContainer(const tag_H_DATA* name, uint8_t keySpec);

    CK_ATTRIBUTE_PTR Attributes() { return m_attributes.data(); }
    CK_ULONG Count() const { return m_count; }

private:
    // Throws std::out_of_range past kMaxAttributes: templates are fixed by the code.
    size_t Append(CK_ATTRIBUTE_TYPE type, void* value, CK_ULONG length);

    std::array<CK_ATTRIBUTE, kMaxAttributes> m_attributes{};
    std::array<CK_ULONG, kMaxAttributes> m_ulongs{};
    std::array<uint32_t, kMaxAttributes> m_u32s{};
    std::array<uint8_t, kMaxAttributes> m_bytes{};
    CK_ULONG m_count = 0;
};
