/*
 * Builds the attribute array that PKCS#11 searches take. Append claims the next index, and the
 * scalar Add methods then store their value at that same index in a member array and point the
 * attribute at it, so the pointers hold as long as the template lives.
 */
#include "token/CP11Template.h"

#include "token/CP11Inter.h"

size_t CP11Template::Append(CK_ATTRIBUTE_TYPE type, void* value, CK_ULONG length) {
    size_t index = m_count;
    // at() throws before m_count changes, so a full template stays as it was.
    m_attributes.at(index) = CK_ATTRIBUTE{type, value, length};
    ++m_count;
    return index;
}

CP11Template& CP11Template::AddULong(CK_ATTRIBUTE_TYPE type, CK_ULONG value) {
    // The pointer is filled in afterwards, because the value's place depends on the index Append
    // returns.
    size_t index = Append(type, nullptr, sizeof(CK_ULONG));
    m_ulongs[index] = value;
    m_attributes[index].pValue = &m_ulongs[index];
    return *this;
}

CP11Template& CP11Template::AddByte(CK_ATTRIBUTE_TYPE type, uint8_t value) {
    size_t index = Append(type, nullptr, 1);
    m_bytes[index] = value;
    m_attributes[index].pValue = &m_bytes[index];
    return *this;
}

CP11Template& CP11Template::AddU32(CK_ATTRIBUTE_TYPE type, uint32_t value) {
    size_t index = Append(type, nullptr, sizeof(uint32_t));
    m_u32s[index] = value;
    m_attributes[index].pValue = &m_u32s[index];
    return *this;
}

CP11Template& CP11Template::AddBytes(CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG length) {
    // The module only reads template values; the standard's signature is not const.
    Append(type, const_cast<void*>(value), length);
    return *this;
}

CP11Template& CP11Template::AddData(CK_ATTRIBUTE_TYPE type, const tag_H_DATA* data) {
    if (data == nullptr) {
        return AddBytes(type, nullptr, 0);
    }
    return AddBytes(type, data->pbData, data->dwDataLen);
}

CP11Template& CP11Template::AddContainer(const tag_H_DATA* name, uint8_t keySpec) {
    AddByte(CP11Inter::CKA_MIVRA_KEY_SPEC, keySpec);
    return AddData(CP11Inter::CKA_MIVRA_CONTAINER_NAME, name);
}
