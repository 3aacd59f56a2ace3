// A PIN as the pad hands it to the token service: a few bytes that are wiped when the buffer
// is cleared or destroyed, and never copied.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

class CPinBuffer {
public:
    // The longest PIN a token may ask for through the parameter record.
    static constexpr std::size_t kCapacity = 255;

    CPinBuffer() = default;
    ~CPinBuffer();
    CPinBuffer(const CPinBuffer&) = delete;
    CPinBuffer& operator=(const CPinBuffer&) = delete;

    // Takes printable ASCII text of at most kCapacity characters; anything else leaves the
    // buffer empty and answers false.
    bool Assign(const QString& text);
    void Clear();

    const uint8_t* Data() const { return m_bytes.data(); }
    uint32_t Length() const { return m_length; }
    bool Equals(const CPinBuffer& other) const;

private:
    std::array<uint8_t, kCapacity> m_bytes = {};
    uint32_t m_length = 0;
};
