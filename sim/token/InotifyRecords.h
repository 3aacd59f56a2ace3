// Splits a buffer read from an inotify descriptor into its records. The buffer is taken as
// untrusted bytes: a record that does not fit ends the walk.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace ukeysim::token {

class InotifyRecords {
public:
    // name ends at the record's first zero byte, else at the record's end.
    using Visitor = std::function<void(int watch, uint32_t mask, std::string_view name)>;

    static void forEach(std::span<const char> buffer, const Visitor& visit);
};

}  // namespace ukeysim::token
