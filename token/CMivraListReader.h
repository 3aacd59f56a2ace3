// Walks a list that a CP11Inter list producer wrote. The list comes from the key, so every
// entry is checked against the list's end: a truncated entry ends the walk.
#pragma once

#include <cstdint>
#include <span>

class CMivraListReader {
public:
    explicit CMivraListReader(std::span<const uint8_t> list) : m_rest(list) {}

    // Container name list and certificate list: a 2-byte big-endian length, then the bytes.
    bool NextLengthPrefixed(std::span<const uint8_t>* pValue);
    // Certificate name list: key spec, a 1-byte length, then the name.
    bool NextCertName(uint8_t* pKeySpec, std::span<const uint8_t>* pName);

private:
    bool Take(size_t count, std::span<const uint8_t>* pBytes);

    std::span<const uint8_t> m_rest;
};
