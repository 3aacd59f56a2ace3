// Salted PBKDF2-HMAC-SHA256 hash of a PIN. The PIN itself is never kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ukeysim {

class PinHash {
public:
    // Iterations for new hashes: UKEYSIM_PBKDF2_ITERATIONS when set (clamped to
    // kMinIterations..kMaxIterations), else kDefaultIterations. Tests lower it for speed.
    static constexpr uint32_t kDefaultIterations = 100000;
    static constexpr uint32_t kMinIterations = 1000;
    static constexpr uint32_t kMaxIterations = 10000000;
    static uint32_t iterationsForNewHashes();

    // A fresh random salt with iterationsForNewHashes().
    static PinHash make(std::string_view pin);
    // A stored hash, as read back from a key file.
    PinHash(std::vector<uint8_t> salt, uint32_t iterations, std::vector<uint8_t> hash);

    // Constant-time comparison of the derived hash; a PIN longer than kMaxPinBytes never
    // matches (and is not hashed).
    static constexpr size_t kMaxPinBytes = 256;
    bool matches(std::string_view pin) const;

    const std::vector<uint8_t>& salt() const { return m_salt; }
    uint32_t iterations() const { return m_iterations; }
    const std::vector<uint8_t>& hash() const { return m_hash; }

private:
    static std::vector<uint8_t> derive(std::string_view pin, const std::vector<uint8_t>& salt,
                                       uint32_t iterations);

    std::vector<uint8_t> m_salt;
    uint32_t m_iterations;
    std::vector<uint8_t> m_hash;
};

}  // namespace ukeysim
