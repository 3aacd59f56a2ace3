#include "ui/ops/SetPinOperation.h"

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenItem.h"
#include "ui/common/KeyDescription.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/PadMessage.h"
#include "ui/common/TokenWords.h"
#include "ui/ops/PinPadEntry.h"
#include "ui/ops/UnblockPinOperation.h"

namespace {

// The one showAlertBlock result that confirm takes as a cancel; any other value counts as consent.
constexpr qint64 kAlertCancel = 1000;

}  // namespace

bool SetPinOperation::confirm(KeyOperationContext& context, const _S_DEV_CONFIG& config) {
    // The key on a line of its own, the request in a paragraph of its own.
    const QString text = KeyDescription::of(CMivraTokenInfo(config), context.lang()) +
                         QStringLiteral("\n\n") +
                         QStringLiteral("%1").arg(TokenWords::localizedStringForKey(
                             QStringLiteral("InitPin_Windows_Prompt"), context.lang()));
    return context.showAlertBlock(text, XOV_KEY(QStringLiteral("STR_ID_SETPIN")), true) !=
           kAlertCancel;
}

void SetPinOperation::setPin(uint32_t slotID) {
    // Looked up after the alert: the key may have left meanwhile.
    const KeyOperationContext::TokenItem item = m_context.LookupTokenItem(slotID);
    if (!item) {
        m_context.unhighlightChangePin();
        return;
    }
    if (UnblockPinOperation::needsOfficerForFirstPin(item->GetTokenInfo()->m_devConfig)) {
        m_officer.setFirstPin(slotID);
        m_context.unhighlightChangePin();
        return;
    }
    const QString lang = m_context.lang();
    PinPadEntry entry(PINPAD_OP_SET, slotID, item->GetTokenInfo()->m_devConfig);
    const uint32_t result = entry.setPIN(lang);

    PadMessage message(lang, XOV_KEY("STR_ID_SETPIN"));
    if (entry.tellIfKeyLeft(result, message)) {
        m_context.refreshUKey(slotID);
        m_context.unhighlightChangePin();
        return;
    }
    switch (result) {
        case 0:
            m_context.changePinButtonToChangeMode();
            message.show(XOV_KEY("STR_ID_SETPIN"), XOV_KEY("STR_ID_SUCCESS"),
                         PadMessage::Join::Blank);
            m_context.refreshUKey(slotID);
            break;
        case TOKEN_ERR_CANCELLED:
            message.show(XOV_KEY("STR_ID_SETPIN"), XOV_KEY("STR_ID_CANCEL"),
                         PadMessage::Join::Blank);
            break;
        case TOKEN_ERR_PIN_LOCKED:
        case TOKEN_ERR_PIN_BLOCKED:
            message.showPinBlocked(entry.config());
            m_context.refreshUKey(slotID);
            break;
        case TOKEN_ERR_DEVICE:
            message.show(XOV_KEY("STR_ID_SETPIN"), XOV_KEY("STR_ID_FAIL"), PadMessage::Join::Blank);
            break;
        default:
            message.show(XOV_KEY("STR_ID_SETPIN"), XOV_KEY("STR_ID_FAIL"), PadMessage::Join::Blank);
            m_context.refreshUKey(slotID);
            break;
    }
    m_context.unhighlightChangePin();
}
