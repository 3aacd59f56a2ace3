// What a standard token's own flags forbid the window, with the reason each disabled button
// shows: nothing is written on a write-protected token (CKF_WRITE_PROTECTED, also set by the
// service for a module that refuses writing sessions), and a token that needs no login
// (CKF_LOGIN_REQUIRED clear) has no PIN to verify, set, change or unblock. The maker's keys
// have no such limits.
#pragma once

#include "contract/TokenService.h"

class TokenLimits {
public:
    // No key: nothing is limited.
    TokenLimits() = default;
    explicit TokenLimits(const _S_DEV_CONFIG& config);

    // Deleting, Clean Up and PIN changes.
    bool writes() const { return m_bWrites; }
    bool usesPin() const { return m_bUsesPin; }
    // The text keys of the reasons.
    static constexpr const char* kWriteProtectedKey = "Unsupported_WriteProtected";
    static constexpr const char* kNoLoginKey = "Unsupported_NoLogin";

private:
    bool m_bWrites = true;
    bool m_bUsesPin = true;
};
