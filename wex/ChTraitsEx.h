// Extended character traits: bounded formatting.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "wex/ChTraitsCRT.h"

namespace WEX {

template <typename T>
struct ChTraitsEx;

template <>
struct ChTraitsEx<char> : ChTraitsCRT<char> {
    // Writes at most size bytes, the terminating zero included, and returns the number of
    // characters actually written (never more than size - 1; 0 when size is not positive).
    static int32_t FormatNP(char* buffer, int32_t size, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static int32_t FormatVNP(char* buffer, int32_t size, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));
};

}  // namespace WEX
