// Whether a token takes writing sessions: CKF_WRITE_PROTECTED says no, and so does a module
// that refuses a writing session without saying so in the flags (p11-kit's trust module).
// Learnt once per token (module slot and serial number) by one session, closed at once.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <mutex>
#include <utility>

#include "contract/Pkcs11.h"

class CP11WriteCheck {
public:
    bool TakesWrites(CK_FUNCTION_LIST_PTR module, CK_SLOT_ID slot, const CK_TOKEN_INFO& info);

private:
    using Token = std::pair<CK_SLOT_ID, std::array<CK_UTF8CHAR, 16>>;
    // Tokens remembered at most.
    static constexpr size_t kCap = 256;

    std::mutex m_lock;
    std::map<Token, bool> m_known;
};
