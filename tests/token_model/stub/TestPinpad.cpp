// A PIN pad library without a dialog: Pinpad_Indicator hands the callback the PIN in
// UKEY_TEST_PIN, or answers "cancelled" when it is not set. A record that is not the key
// model's PIN verification is refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "contract/PinpadRecords.h"
#include "contract/TokenService.h"

extern "C" {

uint32_t Pinpad_Indicator(void*, void* callback, void*, _S_PINPAD_PARAM* param) {
    const char* pin = std::getenv("UKEY_TEST_PIN");
    if (pin == nullptr || callback == nullptr || param == nullptr) {
        return TOKEN_ERR_CANCELLED;
    }
    if (param->dwSize != PINPAD_PARAM_SIZE || param->dwOperation != PINPAD_OP_VERIFY ||
        param->bCaller != 1 || param->bRemainTries == 0) {
        return PINPAD_ERR_INVALID_PARAM;
    }
    auto login = reinterpret_cast<P11_TOKEN_LoginFn>(callback);
    return login(param->dwSlotID, reinterpret_cast<const uint8_t*>(pin),
                 static_cast<uint32_t>(std::strlen(pin)));
}

uint32_t Pinpad_Param(const void*, uint32_t) {
    return 0;
}
}
