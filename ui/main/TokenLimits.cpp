/*
 * Derives both limits from the token's flags; without a standard service the members keep their
 * default of true.
 */
#include "ui/main/TokenLimits.h"

#include "contract/Pkcs11.h"
#include "token/ITokenService.h"

TokenLimits::TokenLimits(const _S_DEV_CONFIG& config) {
    if (!ITokenService::Current().IsStandard()) {
        return;
    }
    const uint32_t flags = config.appInfoRW.p11Info.flags;
    m_bWrites = (flags & CKF_WRITE_PROTECTED) == 0;
    m_bUsesPin = (flags & CKF_LOGIN_REQUIRED) != 0;
}
