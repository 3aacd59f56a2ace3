#include "sim/store/TokenFlags.h"

#include "contract/Pkcs11.h"

namespace ukeysim {

uint32_t TokenFlags::of(const VirtualKey& key) {
    constexpr uint32_t kPinBits = CKF_USER_PIN_INITIALIZED | CKF_USER_PIN_COUNT_LOW |
                                  CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED |
                                  CKF_USER_PIN_TO_BE_CHANGED;
    uint32_t flags = key.tokenFlags & ~kPinBits;
    if (key.userPin) {
        flags |= CKF_USER_PIN_INITIALIZED;
    }
    if (key.pinNeverSet || (key.tokenFlags & CKF_USER_PIN_TO_BE_CHANGED) != 0) {
        flags |= CKF_USER_PIN_TO_BE_CHANGED;
    }
    if (key.remainingTries == 0) {
        flags |= CKF_USER_PIN_LOCKED;
    } else if (key.remainingTries == 1) {
        flags |= CKF_USER_PIN_FINAL_TRY;
    }
    if (key.remainingTries > 0 && key.remainingTries < key.maxTries) {
        flags |= CKF_USER_PIN_COUNT_LOW;
    }
    return flags;
}

}  // namespace ukeysim
