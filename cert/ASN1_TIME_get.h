// ASN.1 UTCTime / GeneralizedTime to seconds since the epoch, without the library's
// conversion and without any state.
#pragma once

#include <openssl/asn1.h>

#include <cstdint>
#include <string_view>

constexpr std::int64_t kSecondsPerDay = 86400;

// Error codes of ASN1_TIME_get.
enum : int {
    ASN1_TIME_OK = 0,
    ASN1_TIME_MALFORMED = 1,
    ASN1_TIME_UNREPRESENTABLE = 2,
};

// Reads exactly `n` decimal digits from the front of `pos`, consuming each one. A missing
// digit sets `*err` to 1 and returns 0, leaving `pos` on the offending character; a value
// outside [min, max] sets `*err` to 1 and is still returned. Never clears `*err`.
int mypint(std::string_view& pos, int n, int min, int max, int* err);

// Seconds since 1970-01-01 00:00:00 UTC; 0 with `*err` (when given) set on failure.
// Only the string's own `length` bytes are read.
std::int64_t ASN1_TIME_get(const ASN1_TIME* time, int* err);
