#include "ui/ops/PinPadEntry.h"

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenItem.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/PadMessage.h"

namespace {

// The key of the running entry. The pad's callbacks carry no context, and entries run one
// at a time on the main thread.
const ChosenKey* s_chosenKey = nullptr;

bool SlotHoldsChosenKey() {
    return s_chosenKey != nullptr && s_chosenKey->stillInSlot();
}

uint32_t GuardedLogin(uint32_t slotId, const uint8_t* pin, uint32_t pinLen) {
    return SlotHoldsChosenKey() ? P11_TOKEN_Login(slotId, pin, pinLen) : TOKEN_ERR_REMOVED;
}

uint32_t GuardedSetPIN(uint32_t slotId, const uint8_t* oldPin, uint32_t oldLen,
                       const uint8_t* newPin, uint32_t newLen) {
    return SlotHoldsChosenKey() ? P11_TOKEN_SetPIN(slotId, oldPin, oldLen, newPin, newLen)
                                : TOKEN_ERR_REMOVED;
}

}  // namespace

PinPadEntry::PinPadEntry(uint32_t operation, uint32_t slotID, const _S_DEV_CONFIG& config)
    : m_config(config), m_key(slotID, config) {
    _S_PINPAD_PARAM& record = m_pinpad.Param();
    record.dwOperation = operation;
    record.dwSlotID = slotID;
    record.bRemainTries = config.userPinAttr.bRemainTries;
    record.bCaller = 0;
}

std::optional<PinPadEntry> PinPadEntry::forChosenKey(uint32_t operation,
                                                     const KeyOperationContext& context,
                                                     PadMessage& message) {
    const uint32_t slotID = context.selectedSlotID();
    const KeyOperationContext::TokenItem item = context.LookupTokenItem(slotID);
    if (!item) {
        return std::nullopt;
    }
    const _S_DEV_CONFIG& config = item->GetTokenInfo()->m_devConfig;
    if (config.userPinAttr.bRemainTries == 0) {
        message.show(XOV_KEY("PinBlocked"));
        return std::nullopt;
    }
    return std::optional<PinPadEntry>(std::in_place, operation, slotID, config);
}

uint32_t PinPadEntry::login(const QString& lang) {
    return run(lang, &GuardedLogin, nullptr);
}

uint32_t PinPadEntry::setPIN(const QString& lang) {
    return run(lang, nullptr, &GuardedSetPIN);
}

uint32_t PinPadEntry::run(const QString& lang, P11_TOKEN_LoginFn login, P11_TOKEN_SetPINFn setPin) {
    m_pinpad.SetParam(PINPAD_PARAM_LANGUAGE, XOVLocalized::queryLangId(lang));
    s_chosenKey = &m_key;
    const uint32_t result = login != nullptr ? m_pinpad.InputPin(login) : m_pinpad.InputPin(setPin);
    s_chosenKey = nullptr;
    return result;
}
