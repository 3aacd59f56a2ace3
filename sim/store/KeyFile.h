// JSON form of a virtual key. Binary values (attributes, salt, hash) are lower-case hex.
#pragma once

#include <string>
#include <string_view>

#include "sim/store/VirtualKey.h"

namespace ukeysim {

class KeyFile {
public:
    static constexpr int kFormatVersion = 1;

    static std::string toJson(const VirtualKey& key);
    // Throws StoreError(Corrupt) with what was wrong; the message starts with the source.
    static VirtualKey fromJson(std::string_view json, std::string_view source);
};

}  // namespace ukeysim
