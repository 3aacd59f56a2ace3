#include "ui/ops/ChangePinOperation.h"

#include "contract/XOVLocalized.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/PadMessage.h"
#include "ui/ops/PinPadEntry.h"
#include "ui/ops/SetPinOperation.h"
#include "wex/CTraceFileAndLineInfo.h"

void ChangePinOperation::btnChangePin() {
    WEX_TRACE(&g_MivraToolTrace, 5, "\n\n+++++++++++++btnChangePin\n\n");
    const QString lang = m_context.lang();
    PadMessage message(lang, XOV_KEY("STR_ID_CHANGEPIN"));
    std::optional<PinPadEntry> entry =
        PinPadEntry::forChosenKey(PINPAD_OP_CHANGE, m_context, message);
    if (!entry) {
        return;
    }
    if (entry->config().userPinAttr.bNeverSet == 1 &&
        !SetPinOperation::confirm(m_context, entry->config())) {
        return;
    }
    const uint32_t result = entry->setPIN(lang);
    if (entry->tellIfKeyLeft(result, message)) {
        m_context.refreshUKey(entry->slotID());
    } else {
        report(result, entry->slotID(), message);
    }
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
            // showWrongPin() answers false for a result it does not report, and the general
            // failure text then takes its place. The key is reloaded either way, since a wrong PIN
            // uses up a try.
            if (!message.showWrongPin(result)) {
                message.show(XOV_KEY("STR_ID_CHANGEPIN"), XOV_KEY("STR_ID_FAIL"),
                             PadMessage::Join::Tight);
            }
            m_context.refreshUKey(slotID);
            break;
    }
}
