/*
 * Collects a key's label, serial number, capacity and remaining PIN tries and shows them in a
 * modal dialog. The tries are asked of the token service on each click, while the other values
 * come from the listed item and its row name. If that query fails, an alert with the error code
 * takes the place of the dialog.
 */
#include "ui/ops/ViewKeyInfoOperation.h"

#include <QMessageBox>

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenItem.h"
#include "token/ITokenService.h"
#include "ui/common/KeyDescription.h"
#include "ui/common/KeyLeftNotice.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/PinTriesText.h"
#include "ui/common/TokenWords.h"
#include "ui/ops/ViewKeyInfoController.h"

namespace {

// Parameter 5 answers the user PIN's attributes; its third byte is the tries left.
constexpr size_t kPinAttrSize = 8;
constexpr size_t kRemainTriesByte = 2;
constexpr QLatin1StringView kLabelMark("LABEL:");

QString text(const char* key, const QString& lang) {
    return TokenWords::localizedStringForKey(QLatin1String(key), lang);
}

}  // namespace

ViewKeyInfoOperation::ViewKeyInfoOperation(KeyOperationContext& context) : m_context(context) {}

ViewKeyInfoOperation::~ViewKeyInfoOperation() = default;

QString ViewKeyInfoOperation::capacityText(uint32_t publicMemory, uint32_t privateMemory,
                                           const QString& lang) {
    // One missing size is enough to give up the sum, as the marker value would otherwise be added
    // in as if it were a number of bytes.
    if (publicMemory == ITokenService::kMemoryNotReported ||
        privateMemory == ITokenService::kMemoryNotReported) {
        return text(XOV_KEY("U_Windows_Capacity_Not_Reported"), lang);
    }
    // Summed wide: two 32-bit sizes may not fit one.
    const quint64 total = quint64{publicMemory} + privateMemory;
    // Two sizes of 3,000,000,000 bytes give 6,000,000,000 here, past the 32-bit limit of
    // 4,294,967,295.
    return text(XOV_KEY("U_Windows_Capacity_Bytes"), lang).arg(total);
}

void ViewKeyInfoOperation::btnViewKeyInfo() {
    const uint32_t slotID = m_context.selectedSlotID();
    const KeyOperationContext::TokenItem item = m_context.LookupTokenItem(slotID);
    if (!item) {
        return;
    }
    // The call below takes no buffer size, so the array itself has to be large enough for the
    // whole answer to this parameter.
    uint8_t pinAttr[kPinAttrSize] = {};
    const uint32_t result =
        ITokenService::Current().ManTokenParam(slotID, TOKEN_PARAM_PINATTR, pinAttr);
    if (result != 0) {
        showErrorSheet(result);
        return;
    }
    const QString rowName = m_context.keyRowName(slotID);
    // In a row named "X LABEL:abc" the mark is found at 2, and the label starts at 2 + 6 = 8,
    // which gives "abc". Only the first mark counts, so a label that contains the mark again stays
    // whole. Without a mark the label is empty.
    const qsizetype mark = rowName.indexOf(kLabelMark);
    const QString label = mark >= 0 ? rowName.mid(mark + kLabelMark.size()) : QString();
    const _TOKEN_P11INTO& info = item->GetTokenInfo()->m_devConfig.appInfoRW.p11Info;
    const QString lang = m_context.lang();

    if (!DialogController::renew(mViewKeyInfoController, m_context.dialogParent())) {
        return;
    }
    mViewKeyInfoController->closeWhenKeyPulled(m_context.slotDialogs());
    mViewKeyInfoController->initParam(
        lang, slotID, KeyDescription::of(*item->GetTokenInfo(), lang), label,
        QString::fromUtf8(item->GetTokenInfo()->GetSerialNum().GetString()),
        capacityText(info.totalPublicMemory, info.totalPrivateMemory, lang),
        PinTriesText::of(pinAttr[kRemainTriesByte], lang));
    // Made before the dialog runs, while the key is still known to be listed, so that its removal
    // can be told afterwards.
    const KeyLeftNotice notice(*item, lang);
    if (mViewKeyInfoController->runModalDialog() != 1) {
        // Closed by hand, or by itself since its key was pulled.
        notice.tellIfGone(XOV_KEY("U_Windows_Caption"));
    }
}

void ViewKeyInfoOperation::showErrorSheet(uint32_t result) {
    const QString lang = m_context.lang();
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), text(XOV_KEY("error"), lang),
                                  QMessageBox::NoButton, m_context.dialogParent());
    alert->addButton(text(XOV_KEY("OK"), lang), QMessageBox::AcceptRole);
    // The code is padded to eight hexadecimal digits, so 0xa5 reads 000000A5. The three parts go
    // into one arg() call, which keeps a percent sign in one text from being taken as a place for
    // the next.
    alert->setInformativeText(
        QStringLiteral("%1 %2 %3")
            .arg(text(XOV_KEY("Vorudiv_Windows_View_Key_Info"), lang),
                 text(XOV_KEY("STR_ID_FAIL"), lang),
                 QStringLiteral("%1").arg(result, 8, 16, QLatin1Char('0')).toUpper()));
    // No pointer to the alert is kept, so it has to free itself when it closes.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal and opened, not run: the handler returns at once.
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}
