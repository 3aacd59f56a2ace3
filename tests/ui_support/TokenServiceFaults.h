// Makes one token service parameter call fail with a chosen code, for failures the
// simulated keys cannot produce. The program's P11_TOKEN_ManTokenParam stands in for the
// library's and forwards every other call to it.
#pragma once

#include <cstdint>
#include <vector>

class TokenServiceFaults {
public:
    // Records the calls, with no fault.
    TokenServiceFaults();
    // While it lives, parameter `paramId` answers `code` without reaching the key.
    TokenServiceFaults(uint32_t paramId, uint32_t code);
    ~TokenServiceFaults();
    TokenServiceFaults(const TokenServiceFaults&) = delete;
    TokenServiceFaults& operator=(const TokenServiceFaults&) = delete;

    // The parameter ids called since the last one was made, in order.
    static const std::vector<uint32_t>& calls();
};
