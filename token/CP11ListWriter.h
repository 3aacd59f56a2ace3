// Appends list entries to a caller's buffer without ever writing past its capacity. It goes
// on counting after the buffer is full (or when there is no buffer), so the caller learns
// the length the whole list needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "token/tag_H_DATA.h"

class CP11ListWriter {
public:
    // buffer may be null: the writer then only counts.
    CP11ListWriter(uint8_t* buffer, uint32_t capacity);
    // A list the caller passes as a byte range, its length as capacity; null: only counts.
    explicit CP11ListWriter(const tag_H_DATA* list);

    void PutByte(uint8_t value);
    void PutBigEndian16(uint16_t value);
    void PutBytes(const uint8_t* data, size_t length);

    // Bytes the entries so far need.
    uint32_t Needed() const { return static_cast<uint32_t>(m_needed); }
    // True when a buffer was given and an entry did not fit it.
    bool Overflowed() const { return m_buffer != nullptr && m_needed > m_capacity; }
    // Writes the needed length back into the caller's list (when there is one).
    void StoreLength(tag_H_DATA* list) const;

private:
    uint8_t* m_buffer;
    size_t m_capacity;
    size_t m_needed = 0;
};
