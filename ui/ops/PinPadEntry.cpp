#include "ui/ops/PinPadEntry.h"

#include <algorithm>

#include "contract/XOVLocalized.h"

namespace {

// The key the running entry was made for. The pad's callbacks carry no context, and entries
// run one at a time on the main thread.
_S_DEV_CONFIG s_expectedKey = {};

bool SlotHoldsExpectedKey(uint32_t slotId) {
    _S_DEV_CONFIG now = {};
    now.dwSize = sizeof(now);
    if (P11_TOKEN_GetTokenInfo(slotId, 0, &now) != 0) {
        return false;
    }
    const auto& expected = s_expectedKey.appInfoRW.p11Info.serialNumber;
    return std::equal(std::begin(expected), std::end(expected),
                      std::begin(now.appInfoRW.p11Info.serialNumber));
}

uint32_t GuardedLogin(uint32_t slotId, const uint8_t* pin, uint32_t pinLen) {
    return SlotHoldsExpectedKey(slotId) ? P11_TOKEN_Login(slotId, pin, pinLen) : TOKEN_ERR_REMOVED;
}

uint32_t GuardedSetPIN(uint32_t slotId, const uint8_t* oldPin, uint32_t oldLen,
                       const uint8_t* newPin, uint32_t newLen) {
    return SlotHoldsExpectedKey(slotId) ? P11_TOKEN_SetPIN(slotId, oldPin, oldLen, newPin, newLen)
                                        : TOKEN_ERR_REMOVED;
}

}  // namespace

PinPadEntry::PinPadEntry(uint32_t operation, uint32_t slotID, const _S_DEV_CONFIG& config)
    : m_config(config) {
    _S_PINPAD_PARAM& record = m_pinpad.Param();
    record.dwOperation = operation;
    record.dwSlotID = slotID;
    record.bRemainTries = config.userPinAttr.bRemainTries;
    record.bCaller = 0;
}

uint32_t PinPadEntry::login(const QString& lang) {
    return run(lang, &GuardedLogin, nullptr);
}

uint32_t PinPadEntry::setPIN(const QString& lang) {
    return run(lang, nullptr, &GuardedSetPIN);
}

uint32_t PinPadEntry::run(const QString& lang, P11_TOKEN_LoginFn login, P11_TOKEN_SetPINFn setPin) {
    m_pinpad.SetParam(PINPAD_PARAM_LANGUAGE, XOVLocalized::queryLangId(lang));
    s_expectedKey = m_config;
    const uint32_t result = login != nullptr ? m_pinpad.InputPin(login) : m_pinpad.InputPin(setPin);
    s_expectedKey = {};
    return result;
}
