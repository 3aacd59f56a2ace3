#include "token/CListedTokenInfo.h"

#include <utility>

void CListedTokenInfo::Keep(Infos infos) {
    std::lock_guard guard(m_lock);
    m_infos = std::move(infos);
}

bool CListedTokenInfo::Take(uint32_t slotID, CK_TOKEN_INFO* info) {
    std::lock_guard guard(m_lock);
    const auto found = m_infos.find(slotID);
    if (found == m_infos.end()) {
        return false;
    }
    *info = found->second;
    m_infos.erase(found);
    return true;
}

void CListedTokenInfo::Forget(uint32_t slotID) {
    std::lock_guard guard(m_lock);
    m_infos.erase(slotID);
}

void CListedTokenInfo::ForgetAll() {
    std::lock_guard guard(m_lock);
    m_infos.clear();
}
