// The one exception type of the WEX library: a 32-bit result code with the top bit set.
#pragma once

#include <cstdint>
#include <exception>

namespace WEX {

constexpr uint32_t WEX_E_OUTOFMEMORY = 0x8007000E;
constexpr uint32_t WEX_E_INVALIDARG = 0x80070057;
constexpr uint32_t WEX_E_FAIL = 0x80004005;

class CWexException : public std::exception {
public:
    explicit CWexException(uint32_t code) noexcept : m_code(code) {}
    uint32_t GetCode() const noexcept { return m_code; }
    const char* what() const noexcept override { return "WEX::CWexException"; }

private:
    uint32_t m_code;
};

[[noreturn]] inline void WexThrow(uint32_t code) {
    throw CWexException(code);
}

}  // namespace WEX
