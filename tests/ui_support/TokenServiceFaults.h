// Makes one token service parameter call fail with a chosen code, for failures the
// simulated keys cannot produce. The program's P11_TOKEN_ManTokenParam stands in for the
// library's and forwards every other call to it.
#pragma once

#include <cstdint>
#include <vector>

class TokenServiceFaults {
public:
    // While it lives, parameter `paramId` answers `code` without reaching the key.
    TokenServiceFaults(uint32_t paramId, uint32_t code);
    ~TokenServiceFaults();
    TokenServiceFaults(const TokenServiceFaults&) = delete;
    TokenServiceFaults& operator=(const TokenServiceFaults&) = delete;

    // Calls of any parameter id since the first fault was set, in order.
    static const std::vector<uint32_t>& calls();
};
