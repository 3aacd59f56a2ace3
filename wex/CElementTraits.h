// How the collections hash and compare their elements.
#pragma once

#include <cstdint>

namespace WEX {

template <typename T>
class CElementTraits {
public:
    using INARGTYPE = const T&;
    using OUTARGTYPE = T&;

    // Integer keys hash to themselves; the bin is then the key modulo the bin count.
    static uint32_t Hash(INARGTYPE element) { return static_cast<uint32_t>(element); }
    static bool CompareElements(INARGTYPE element1, INARGTYPE element2) {
        return element1 == element2;
    }
};

}  // namespace WEX
