/*
 * Cuts entries off the front of a byte list, with Take as the one bounds check for both entry
 * formats.
 */
#include "token/CMivraListReader.h"

bool CMivraListReader::NextLengthPrefixed(std::span<const uint8_t>* pValue) {
    std::span<const uint8_t> head;
    if (!Take(2, &head)) {
        return false;
    }
    // High byte first: 01 02 asks for 258 bytes.
    return Take(static_cast<size_t>(head[0]) << 8 | head[1], pValue);
}

bool CMivraListReader::NextCertName(uint8_t* pKeySpec, std::span<const uint8_t>* pName) {
    std::span<const uint8_t> head;
    if (!Take(2, &head)) {
        return false;
    }
    *pKeySpec = head[0];
    return Take(head[1], pName);
}

bool CMivraListReader::Take(size_t count, std::span<const uint8_t>* pBytes) {
    if (count > m_rest.size()) {
        // With nothing left, every later Next call fails as well.
        m_rest = {};
        return false;
    }
    *pBytes = m_rest.first(count);
    m_rest = m_rest.subspan(count);
    return true;
}
