// Kept apart: the only CP11Inter operation that needs the token service library, so
// programs that never ask for device information link without it.
#include "token/CP11Inter.h"
#include "token/ITokenService.h"

uint32_t CP11Inter::GetDeviceInfo(uint32_t slotID, _S_DEV_CONFIG* info) {
    if (info == nullptr) {
        return 0;
    }
    return ITokenService::Current().GetTokenInfo(slotID, info);
}
