// Bytes as read from the store's inotify descriptor: every record handed on must lie inside
// the buffer, and its name must stop before the record's end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "sim/token/InotifyRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const char> buffer(reinterpret_cast<const char*>(data), size);
    const char* const end = buffer.data() + buffer.size();
    ukeysim::token::InotifyRecords::forEach(buffer, [end](int, uint32_t, std::string_view name) {
        if (name.data() + name.size() > end || name.find('\0') != std::string_view::npos) {
            std::abort();
        }
    });
    return 0;
}
