// Result codes of the simulated token service beyond those of the contract header.
#pragma once

#include <cstdint>

namespace ukeysim::token {

constexpr uint32_t kOk = 0;
constexpr uint32_t kErrInvalidArgument = 0xE0110004;  // null pointer or value out of range
constexpr uint32_t kErrUnknownParam = 0xE0110005;     // parameter id the key does not know
constexpr uint32_t kErrInternal = 0xE011FFFE;         // unexpected failure inside the library

}  // namespace ukeysim::token
