// A virtual key file as found in the store: whatever the reader accepts must be written back
// and read again to the same file, and whatever it refuses must be refused as damaged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/store/KeyFile.h"
#include "sim/store/StoreError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const std::string written =
            ukeysim::KeyFile::toJson(ukeysim::KeyFile::fromJson(text, "fuzz"));
        if (ukeysim::KeyFile::toJson(ukeysim::KeyFile::fromJson(written, "written")) != written) {
            std::abort();
        }
    } catch (const ukeysim::StoreError& error) {
        if (error.kind() != ukeysim::StoreError::Kind::Corrupt) {
            std::abort();
        }
    }
    return 0;
}
