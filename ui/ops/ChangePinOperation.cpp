#include "ui/ops/ChangePinOperation.h"

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenItem.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/PadMessage.h"
#include "ui/ops/PinPadEntry.h"
#include "ui/ops/SetPinOperation.h"
#include "wex/CTraceFileAndLineInfo.h"

void ChangePinOperation::btnChangePin() {
    WEX_TRACE(&g_MivraToolTrace, 5, "\n\n+++++++++++++btnChangePin\n\n");
    const QString lang = m_context.lang();
    PadMessage message(lang, XOV_KEY("STR_ID_CHANGEPIN"));
    const uint32_t slotID = m_context.selectedSlotID();
    KeyOperationContext::TokenItem item = m_context.LookupTokenItem(slotID);
    if (!item) {
        return;
    }
    const _S_DEV_CONFIG config = item->GetTokenInfo()->m_devConfig;
    if (config.userPinAttr.bRemainTries == 0) {
        message.show(XOV_KEY("PinBlocked"));
        return;
    }
    if (config.userPinAttr.bNeverSet == 1 && !SetPinOperation::confirm(m_context)) {
        return;
    }
    PinPadEntry entry(PINPAD_OP_CHANGE, slotID, config);
    report(entry.setPIN(lang), slotID, message);
    m_context.unhighlightChangePin();
}

void ChangePinOperation::report(uint32_t result, uint32_t slotID, PadMessage& message) {
    switch (result) {
        case TOKEN_ERR_CANCELLED:
            m_context.ShowTokenListInMainThread();
            break;
        case 0:
            message.show(XOV_KEY("STR_ID_CHANGEPIN"), XOV_KEY("STR_ID_SUCCESS"),
                         PadMessage::Join::Tight);
            m_context.refreshUKey(slotID);
            break;
        case TOKEN_ERR_DEVICE:
            message.show(XOV_KEY("STR_ID_CHANGEPIN"), XOV_KEY("STR_ID_FAIL"),
                         PadMessage::Join::Tight);
            m_context.ShowTokenListInMainThread();
            break;
        default:
            message.show(XOV_KEY("STR_ID_CHANGEPIN"), XOV_KEY("STR_ID_FAIL"),
                         PadMessage::Join::Tight);
            m_context.refreshUKey(slotID);
            break;
    }
}
