/*
 * Turns a PIN into a salted PBKDF2 hash and checks PINs against it. make() draws the salt and
 * picks the iteration count, and derive() does the hashing for both make() and matches(). Salt and
 * count are kept beside the hash, so changing the environment setting leaves existing hashes
 * usable.
 */
#include "sim/store/PinHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "sim/store/StoreError.h"

namespace ukeysim {

namespace {
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
}  // namespace

uint32_t PinHash::iterationsForNewHashes() {
    const char* text = std::getenv("UKEYSIM_PBKDF2_ITERATIONS");
    uint64_t value = 0;
    // Empty, non-numeric or overflowing text gives the default. A number is clamped instead: 20
    // becomes 1000.
    if (text == nullptr ||
        std::from_chars(text, text + std::strlen(text), value).ec != std::errc()) {
        return kDefaultIterations;
    }
    return static_cast<uint32_t>(std::clamp<uint64_t>(value, kMinIterations, kMaxIterations));
}

PinHash PinHash::make(std::string_view pin) {
    std::vector<uint8_t> salt(kSaltBytes);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        throw StoreError(StoreError::Kind::Io, "no random bytes for the PIN salt");
    }
    const uint32_t iterations = iterationsForNewHashes();
    std::vector<uint8_t> hash = derive(pin, salt, iterations);
    return PinHash(std::move(salt), iterations, std::move(hash));
}

PinHash::PinHash(std::vector<uint8_t> salt, uint32_t iterations, std::vector<uint8_t> hash)
    : m_salt(std::move(salt)), m_iterations(iterations), m_hash(std::move(hash)) {
    // The exact hash size lets matches() compare kHashBytes without running past the end, and the
    // upper limit keeps the iteration count within int for the cast in derive().
    if (m_salt.empty() || m_hash.size() != kHashBytes || m_iterations < 1 ||
        m_iterations > kMaxIterations) {
        throw StoreError(StoreError::Kind::Corrupt, "PIN hash record is malformed");
    }
}

bool PinHash::matches(std::string_view pin) const {
    // Returning before derive() bounds the work that an oversized input can cause.
    if (pin.size() > kMaxPinBytes) {
        return false;
    }
    const std::vector<uint8_t> candidate = derive(pin, m_salt, m_iterations);
    return CRYPTO_memcmp(candidate.data(), m_hash.data(), kHashBytes) == 0;
}

std::vector<uint8_t> PinHash::derive(std::string_view pin, const std::vector<uint8_t>& salt,
                                     uint32_t iterations) {
    std::vector<uint8_t> out(kHashBytes);
    if (PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1) {
        throw StoreError(StoreError::Kind::Io, "PIN hashing failed");
    }
    return out;
}

}  // namespace ukeysim
