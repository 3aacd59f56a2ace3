#pragma once

#include <algorithm>

// The iterations of a stress loop: its full size in a plain tree, the tree's share of it
// where every step is many times slower (the sanitizer trees), never fewer than `least`.
constexpr int stressSize(int full, int least = 1) {
    return std::max(least, full * UKEY_STRESS_PERCENT / 100);
}
