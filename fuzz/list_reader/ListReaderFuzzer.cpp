// Fuzz target for CMivraListReader: the input is a list as a key's module writes it, walked
// both ways the tool reads lists (length-prefixed entries; key spec, length and name). Every
// entry must lie inside the list, and each step must move on, so a walk always ends.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "token/CMivraListReader.h"

namespace {

void RequireInside(std::span<const uint8_t> list, std::span<const uint8_t> entry) {
    if (entry.data() < list.data() || entry.data() + entry.size() > list.data() + list.size()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> list(data, size);
    // Every entry takes at least its length bytes, so a list has at most size / 2 of them.
    size_t entries = 0;
    CMivraListReader lengthPrefixed(list);
    std::span<const uint8_t> value;
    while (lengthPrefixed.NextLengthPrefixed(&value)) {
        RequireInside(list, value);
        if (++entries > size / 2) {
            std::abort();
        }
    }
    entries = 0;
    CMivraListReader certNames(list);
    uint8_t keySpec = 0;
    while (certNames.NextCertName(&keySpec, &value)) {
        RequireInside(list, value);
        if (++entries > size / 2) {
            std::abort();
        }
    }
    return 0;
}
