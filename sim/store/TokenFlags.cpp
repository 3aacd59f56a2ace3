/*
 * Computes the flags afresh from the key on each call: the stored PIN bits are masked out and set
 * again from the PINs and try counters, so a stale stored bit cannot contradict the counters.
 */
#include "sim/store/TokenFlags.h"

#include "contract/Pkcs11.h"

namespace ukeysim {

namespace {

struct TriesFlags {
    uint32_t countLow;
    uint32_t finalTry;
    uint32_t locked;
};

uint32_t triesFlags(uint8_t remaining, uint8_t maximum, const TriesFlags& bits) {
    uint32_t flags = 0;
    if (remaining == 0) {
        flags |= bits.locked;
    } else if (remaining == 1) {
        flags |= bits.finalTry;
    }
    // With 1 of 3 tries left both finalTry and countLow are set; with 1 of 1 just finalTry, and
    // with 0 just locked.
    if (remaining > 0 && remaining < maximum) {
        flags |= bits.countLow;
    }
    return flags;
}

}  // namespace

uint32_t TokenFlags::of(const VirtualKey& key) {
    constexpr uint32_t kPinBits = CKF_USER_PIN_INITIALIZED | CKF_USER_PIN_COUNT_LOW |
                                  CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED |
                                  CKF_USER_PIN_TO_BE_CHANGED | CKF_SO_PIN_COUNT_LOW |
                                  CKF_SO_PIN_FINAL_TRY | CKF_SO_PIN_LOCKED;
    uint32_t flags = key.tokenFlags & ~kPinBits;
    if (key.userPin) {
        flags |= CKF_USER_PIN_INITIALIZED;
    }
    // This bit is read from key.tokenFlags because the mask above has removed it from flags.
    if (key.pinNeverSet || (key.tokenFlags & CKF_USER_PIN_TO_BE_CHANGED) != 0) {
        flags |= CKF_USER_PIN_TO_BE_CHANGED;
    }
    flags |= triesFlags(key.remainingTries, key.maxTries,
                        {CKF_USER_PIN_COUNT_LOW, CKF_USER_PIN_FINAL_TRY, CKF_USER_PIN_LOCKED});
    // Without an officer PIN its counters mean nothing, so no officer bit is set.
    if (key.soPin) {
        flags |= triesFlags(key.soRemainingTries, key.soMaxTries,
                            {CKF_SO_PIN_COUNT_LOW, CKF_SO_PIN_FINAL_TRY, CKF_SO_PIN_LOCKED});
    }
    return flags;
}

}  // namespace ukeysim
