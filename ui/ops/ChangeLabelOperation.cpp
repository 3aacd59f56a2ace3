#include "ui/ops/ChangeLabelOperation.h"

#include <optional>

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenItem.h"
#include "token/ITokenService.h"
#include "ui/common/KeyDescription.h"
#include "ui/common/KeyLeftNotice.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/PadMessage.h"
#include "ui/ops/ChangeLabelController.h"
#include "wex/CTraceFileAndLineInfo.h"

namespace {

struct LabelledKey {
    KeyLeftNotice notice;
    QString label;
    QString name;
};

// Read before the dialog, so that no key list is held while it is open.
std::optional<LabelledKey> readKey(const KeyOperationContext& context, uint32_t slotID,
                                   const QString& lang) {
    const KeyOperationContext::TokenItem item = context.LookupTokenItem(slotID);
    if (!item) {
        return std::nullopt;
    }
    return LabelledKey{KeyLeftNotice(*item, lang),
                       QString::fromUtf8(item->GetTokenInfo()->GetLabel().GetString()),
                       KeyDescription::of(*item->GetTokenInfo(), lang)};
}

}  // namespace

ChangeLabelOperation::ChangeLabelOperation(KeyOperationContext& context) : m_context(context) {}

ChangeLabelOperation::~ChangeLabelOperation() = default;

void ChangeLabelOperation::btnChangeLabel() {
    WEX_TRACE(&g_MivraToolTrace, 5, "\n\n+++++++++++++btnChangeLabel\n\n");
    const uint32_t slotID = m_context.selectedSlotID();
    const QString lang = m_context.lang();
    const std::optional<LabelledKey> key = readKey(m_context, slotID, lang);
    if (!key) {
        return;
    }
    if (!DialogController::renew(mChangeLableWindow, m_context.dialogParent())) {
        return;
    }
    mChangeLableWindow->closeWhenKeyPulled(m_context.slotDialogs());
    mChangeLableWindow->initParam(lang, slotID, key->label, key->name);
    if (mChangeLableWindow->runModalDialog() != 1) {
        // Closed by hand, or by itself since its key was pulled.
        key->notice.tellIfGone(XOV_KEY("STR_ID_CHANGELABEL"));
        return;
    }

    PadMessage message(lang, XOV_KEY("STR_ID_CHANGELABEL"));
    // The key may have changed while the dialog was open; the label goes only to the key it
    // was asked for.
    const KeyOperationContext::TokenItem item = m_context.LookupTokenItem(slotID);
    const QString label = mChangeLableWindow->label();
    QByteArray text = label.toUtf8();
    if (key->notice.tellIfGone(message)) {
        return;
    }
    if (!item ||
        ITokenService::Current().ManTokenParam(slotID, TOKEN_PARAM_LABEL, text.data()) != 0) {
        if (!key->notice.tellIfGone(message)) {
            message.show(XOV_KEY("STR_ID_CHANGELABEL"), XOV_KEY("STR_ID_FAIL"),
                         PadMessage::Join::Blank);
        }
        return;
    }
    m_context.renameKeyRow(slotID, label);
    message.show(XOV_KEY("STR_ID_CHANGELABEL"), XOV_KEY("STR_ID_SUCCESS"), PadMessage::Join::Blank);
    m_context.refreshUKey(slotID);
}
