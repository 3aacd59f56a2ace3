// The token information read with a slot list, given once to the first read of each of its
// slots: the key list's reload reads each token just after listing it, and so does not ask
// the module twice. Forgotten for a slot whose token may have changed since.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "contract/Pkcs11.h"

class CListedTokenInfo {
public:
    using Infos = std::map<uint32_t, CK_TOKEN_INFO>;

    // Replaces what was kept.
    void Keep(Infos infos);
    // The slot's kept information, which is no longer kept; false where none is.
    bool Take(uint32_t slotID, CK_TOKEN_INFO* info);
    void Forget(uint32_t slotID);
    void ForgetAll();

private:
    std::mutex m_lock;
    Infos m_infos;  // under m_lock
};
