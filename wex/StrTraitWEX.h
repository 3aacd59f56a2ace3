// String traits: the character traits plus the default buffer manager.
#pragma once

#include "wex/IWexBufferMgr.h"

namespace WEX {

template <typename BaseType, typename ChTraits>
struct StrTraitWEX : ChTraits {
    static IWexBufferMgr* GetDefaultManager() noexcept { return _wexBufferManager; }
};

}  // namespace WEX
