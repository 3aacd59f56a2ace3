/*
 * Gives up one reference; a count of 1, or -1 while locked, frees the block.
 */
#include "wex/CBufferData.h"

#include "wex/IWexBufferMgr.h"

namespace WEX {

void CBufferData::Release() noexcept {
    if (IsNil()) {
        return;
    }
    if (m_nRefs-- <= 1) {
        m_pBufferMgr->Free(this);
    }
}

}  // namespace WEX
