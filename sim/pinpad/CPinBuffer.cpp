/*
 * Holds a PIN in a fixed array and takes a text whole or not at all, wiping the array before each
 * new text.
 */
#include "sim/pinpad/CPinBuffer.h"

#include <openssl/crypto.h>

CPinBuffer::~CPinBuffer() {
    Clear();
}

bool CPinBuffer::Assign(const QString& text) {
    Clear();
    if (static_cast<std::size_t>(text.size()) > kCapacity) {
        return false;
    }
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        // The range leaves out the space: "12 34" is refused, and the two digits already taken are
        // wiped.
        if (unit < 0x21 || unit > 0x7E) {
            Clear();
            return false;
        }
        m_bytes[m_length++] = static_cast<uint8_t>(unit);
    }
    return true;
}

void CPinBuffer::Clear() {
    OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
    m_length = 0;
}

bool CPinBuffer::Equals(const CPinBuffer& other) const {
    return m_length == other.m_length &&
           CRYPTO_memcmp(m_bytes.data(), other.m_bytes.data(), m_length) == 0;
}
