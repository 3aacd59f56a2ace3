// The status line about plugged keys the list could not show: the slot list refused, or a
// key whose information could not be read.
#include <QLabel>
#include <QStatusBar>

#include "contract/TokenService.h"
#include "contract/XOVLocalized.h"
#include "token/CInsideP11Load.h"
#include "token/CMivraTokenList.h"
#include "token/CStandardTokenService.h"
#include "token/ITokenService.h"
#include "ui/common/TokenWords.h"
#include "ui/main/MivraToolsController.h"
#include "ui/main/ModuleProblemText.h"
#include "ui/main/NoTokenReason.h"
#include "ui/tree/WrappingLabel.h"

namespace {

const QString kFaultLabelName = QStringLiteral("lblKeyListFault");

QString resultText(uint32_t result) {
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(result, 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

void MivraToolsController::setStartNote(const char* key, const QString& argument) {
    m_startNoteKey = key;
    m_startNoteArgument = argument;
    showKeyListFaults();
}

void MivraToolsController::showKeyListFaults() {
    const TokenList list = pTokenList.load();
    QStringList lines;
    if (m_startNoteKey != nullptr) {
        lines << XOVLocalized::localizedStringForKey(QLatin1String(m_startNoteKey), _lang)
                     .arg(m_startNoteArgument);
    }
    if (list) {
        lines << keyListFaultText(*list);
    }
    lines.removeAll(QString());
    const QString text = lines.join(QLatin1Char('\n'));
    if (m_keyListFaultLabel == nullptr && text.isEmpty()) {
        return;
    }
    if (m_keyListFaultLabel == nullptr) {
        m_keyListFaultLabel = new WrappingLabel(this);
        m_keyListFaultLabel->setObjectName(kFaultLabelName);
        m_keyListFaultLabel->setContentsMargins(6, 2, 6, 2);
        m_keyListFaultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        statusBar()->addWidget(m_keyListFaultLabel, 1);
    }
    m_keyListFaultLabel->setText(text);
    statusBar()->setVisible(!text.isEmpty());
}

QString MivraToolsController::keyListFaultText(const CMivraTokenList& list) const {
    const auto localized = [this](const char* key) {
        return TokenWords::localizedStringForKey(QLatin1String(key), _lang);
    };
    // A module that cannot start says why; the failed slot list adds nothing to it.
    QStringList lines = {ModuleProblemText::of(_lang)};
    lines.removeAll(QString());
    const bool unbound = ModuleProblemText::moduleUnbound();
    for (const CMivraTokenList::Fault& fault : list.GetFaults()) {
        if (fault.slotID == 0 && unbound) {
            continue;
        }
        if (fault.slotID != 0) {
            // The module's own slot number, as its other clients name it.
            lines << localized(XOV_KEY("STR_ID_KEYLIST_UNREADABLE"))
                         .arg(QString::number(s_p11Load.ModuleSlot(fault.slotID)),
                              resultText(fault.result));
            continue;
        }
        // The service's answers about its key store say which problem it has.
        const char* key = XOV_KEY("STR_ID_KEYLIST_REFUSED");
        if (fault.result == CStandardTokenService::kErrTooManySlots) {
            lines << localized(XOV_KEY("STR_ID_KEYLIST_TOO_MANY_SLOTS"))
                         .arg(QString::fromStdString(ITokenService::Current().ModulePath()))
                         .arg(CStandardTokenService::kMaxSlots);
            continue;
        }
        if (fault.result == TOKEN_ERR_DEVICE) {
            key = XOV_KEY("STR_ID_KEYLIST_REFUSED_STORE");
        } else if (fault.result == TOKEN_ERR_ACCESS_DENIED) {
            key = XOV_KEY("STR_ID_KEYLIST_DENIED_STORE");
        }
        lines << localized(key).arg(resultText(fault.result));
    }
    // A standard module without tokens is not an empty UKey slot: say why (no reader
    // service, no reader, no card, no slot) and, where it is the module, which one.
    const ITokenService& service = ITokenService::Current();
    if (lines.isEmpty() && list.GetCount() == 0 && service.IsStandard() && !unbound) {
        const NoTokenReason::Text reason = NoTokenReason::Of(service);
        const QString line = localized(reason.key);
        lines << (reason.namesModule ? line.arg(QString::fromStdString(service.ModulePath()))
                                     : line);
    }
    // A module that is polled may show only the tokens it had when it was initialised.
    if (service.IsStandard() && !service.Supports(ITokenService::Feature::AnnouncesNewTokens)) {
        lines << localized(XOV_KEY("KeyList_RefreshForNewTokens"));
    }
    return lines.join(QLatin1Char('\n'));
}
