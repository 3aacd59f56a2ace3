// Kept apart: the only CP11Inter operation that needs the token service library, so
// programs that never ask for device information link without it.
#include "token/CP11Inter.h"

uint32_t CP11Inter::GetDeviceInfo(uint32_t slotID, _S_DEV_CONFIG* info) {
    if (info == nullptr) {
        return 0;
    }
    return P11_TOKEN_GetTokenInfo(slotID, 0, info);
}
