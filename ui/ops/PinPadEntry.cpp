#include "ui/ops/PinPadEntry.h"

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenItem.h"
#include "token/PinPadGuard.h"
#include "ui/common/KeyLeftNotice.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/PadMessage.h"

PinPadEntry::PinPadEntry(uint32_t operation, uint32_t slotID, const _S_DEV_CONFIG& config)
    : m_config(config), m_key(slotID, config) {
    _S_PINPAD_PARAM& record = m_pinpad.Param();
    record.dwOperation = operation;
    record.dwSlotID = slotID;
    record.bCaller = 0;
    record.bPurpose = operation == PINPAD_OP_VERIFY ? PINPAD_PURPOSE_VERIFY : PINPAD_PURPOSE_NONE;
    m_pinpad.DescribeKey(config);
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
        message.showPinBlocked(config);
        return std::nullopt;
    }
    return std::optional<PinPadEntry>(std::in_place, operation, slotID, config);
}

uint32_t PinPadEntry::login(const QString& lang) {
    return run(lang, &PinPadGuard::Login, nullptr);
}

uint32_t PinPadEntry::setPIN(const QString& lang) {
    return run(lang, nullptr, &PinPadGuard::SetPIN);
}

bool PinPadEntry::tellIfKeyLeft(uint32_t result, PadMessage& message) const {
    return result != 0 && result != TOKEN_ERR_CANCELLED &&
           KeyLeftNotice(m_key.slotID(), m_config, message.lang()).tellIfGone(message);
}

// Exactly one of the two callbacks is set, and the null one tells which InputPin overload to call.
uint32_t PinPadEntry::run(const QString& lang, P11_TOKEN_LoginFn login, P11_TOKEN_SetPINFn setPin) {
    m_pinpad.SetParam(PINPAD_PARAM_LANGUAGE, XOVLocalized::queryLangId(lang));
    // A named local, so it lives until InputPin has returned and covers the whole time the pad may
    // call back.
    const PinPadGuard guard(m_key);
    return login != nullptr ? m_pinpad.InputPin(login) : m_pinpad.InputPin(setPin);
}
