/*
 * Every Put call ends in PutBytes, the one place that copies and that advances m_needed, which is
 * both the write position and the length reported.
 */
#include "token/CP11ListWriter.h"

#include <cstring>

CP11ListWriter::CP11ListWriter(uint8_t* buffer, uint32_t capacity)
    : m_buffer(buffer), m_capacity(buffer == nullptr ? 0 : capacity) {}

CP11ListWriter::CP11ListWriter(const tag_H_DATA* list)
    : CP11ListWriter(list != nullptr ? list->pbData : nullptr,
                     list != nullptr ? list->dwDataLen : 0) {}

void CP11ListWriter::StoreLength(tag_H_DATA* list) const {
    if (list != nullptr) {
        list->dwDataLen = Needed();
    }
}

void CP11ListWriter::PutBytes(const uint8_t* data, size_t length) {
    // An entry that does not fit is skipped whole but still counted; from then on m_needed exceeds
    // the capacity, so nothing later is written.
    if (m_buffer != nullptr && length > 0 && m_needed + length <= m_capacity) {
        std::memcpy(m_buffer + m_needed, data, length);
    }
    m_needed += length;
}

void CP11ListWriter::PutByte(uint8_t value) {
    PutBytes(&value, 1);
}

void CP11ListWriter::PutBigEndian16(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    PutBytes(bytes, sizeof(bytes));
}
