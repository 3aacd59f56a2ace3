// Byte ranges over test strings, in the form the wrapper takes.
#pragma once

#include <cstdint>
#include <string>

#include "token/tag_H_DATA.h"

inline tag_H_DATA DataOf(std::string& bytes) {
    return tag_H_DATA{reinterpret_cast<uint8_t*>(bytes.data()),
                      static_cast<uint32_t>(bytes.size())};
}
