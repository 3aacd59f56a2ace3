// Character traits over the C library, independent of the process locale.
#pragma once

namespace WEX {

template <typename T>
struct ChTraitsCRT;

template <>
struct ChTraitsCRT<char> {
    // White space of the default C locale; bytes 0x80 and above never are.
    static constexpr bool IsSpace(char ch) noexcept {
        return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
    }
};

}  // namespace WEX
