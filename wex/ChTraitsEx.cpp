#include "wex/ChTraitsEx.h"

#include <cstdio>

namespace WEX {

int32_t ChTraitsEx<char>::FormatNP(char* buffer, int32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t written = FormatVNP(buffer, size, format, args);
    va_end(args);
    return written;
}

int32_t ChTraitsEx<char>::FormatVNP(char* buffer, int32_t size, const char* format, va_list args) {
    if (size <= 0 || buffer == nullptr) {
        return 0;
    }
    const int wanted = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    if (wanted < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf reports what it would have written; a cut line counts only what fits.
    return wanted < size ? wanted : size - 1;
}

}  // namespace WEX
