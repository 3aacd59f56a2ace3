#pragma once

#include <string>

#include "wex/CStringT.h"

// A key model string, for comparisons and failure messages.
inline std::string Text(const WEX::CStringA& str) {
    return std::string(str.GetString(), str.GetLength());
}
