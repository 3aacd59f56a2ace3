/*
 * Opens check windows and keeps them supplied with key data. btnSystemInfo looks up the selected
 * key, asks it for its PIN state and passes the answer to a new window, or shows an error box when
 * the key refuses. RefreahSysInfo takes another way: it queues postRefresh on the main window's
 * thread, which posts a notification built from the stored key list without asking the key. Each
 * window also calls back for the diagnostics report, so this object must outlive the windows it
 * opens.
 */
#include "ui/tools/SystemCheckOperation.h"

#include <QMessageBox>
#include <QWidget>

#include <array>
#include <ctime>

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenList.h"
#include "token/ITokenService.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/NotificationCenter.h"
#include "ui/common/TokenWords.h"
#include "ui/tools/DiagnosticsReport.h"
#include "ui/tools/SysInfoWindowController.h"

namespace {

// The PIN attribute answer: byte 2 holds the remaining tries.
constexpr size_t kPinAttributeSize = 8;
// Counted from 0, so this is the third of the eight bytes.
constexpr size_t kRemainTriesByte = 2;

}  // namespace

void SystemCheckOperation::btnSystemInfo() {
    const QString lang = m_context.lang();
    const KeyOperationContext::TokenItem item =
        m_context.LookupTokenItem(m_context.selectedSlotID());
    if (!item) {
        SysInfoWindowController* window = newCheckWindow();
        // The null serial number is what tells the window that there is no key; the 0 tries are
        // then not shown.
        window->initParam(lang, QString(), 0);
        window->runNoModalDialog();
        return;
    }
    std::array<uint8_t, kPinAttributeSize> pinAttributes{};
    const uint32_t result = ITokenService::Current().ManTokenParam(
        item->GetSlotID(), TOKEN_PARAM_PINATTR, pinAttributes.data());
    // Without an answer the number of tries is unknown, and the zeroed buffer would read as a
    // blocked PIN, so no check window opens.
    if (result != 0) {
        showPinAttributeError(result);
        return;
    }
    SysInfoWindowController* window = newCheckWindow();
    window->initParam(lang, QString::fromUtf8(item->GetTokenInfo()->GetSerialNum().GetString()),
                      pinAttributes[kRemainTriesByte]);
    window->runNoModalDialog();
}

// Returns a window that is not yet shown: the caller must give it its values with initParam before
// running it.
SysInfoWindowController* SystemCheckOperation::newCheckWindow() {
    QWidget* parent = m_context.dialogParent();
    auto* window = new SysInfoWindowController(parent, [this] { return diagnosticsReport(); });
    // Owned by the main window until its own window closes.
    window->setParent(parent);
    // The signal comes from the window itself, so it is deleted later, from the event loop, and
    // not while its own code is still running.
    QObject::connect(window, &SysInfoWindowController::windowWillClose, window, [window] {
        window->closeDialog();
        window->deleteLater();
    });
    return window;
}

void SystemCheckOperation::showPinAttributeError(uint32_t result) {
    const QString lang = m_context.lang();
    const auto text = [&lang](const char* key) {
        return TokenWords::localizedStringForKey(QLatin1String(key), lang);
    };
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), text("STR_ID_ERROR"),
                                  QMessageBox::NoButton, m_context.dialogParent());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->addButton(text("OK"), QMessageBox::AcceptRole);
    // Eight hexadecimal digits, padded with zeros and in capitals: a result of 163 becomes
    // 000000A3.
    const QString code = QStringLiteral("%1").arg(result, 8, 16, QLatin1Char('0')).toUpper();
    // One arg call fills all three places at once, so a percent sign in a translated text is not
    // taken for a place to fill.
    alert->setInformativeText(
        QStringLiteral("%1 %2 %3")
            .arg(text("Vorudiv_Windows_State_Check"), text("STR_ID_FAIL"), code));
    // A sheet on the main window: it does not block.
    alert->open();
}

// Queued even when called from the main thread, so the caller returns before the refresh happens.
// If the main window is destroyed first, the call is dropped.
void SystemCheckOperation::RefreahSysInfo() {
    QMetaObject::invokeMethod(
        m_context.dialogParent(), [this] { postRefresh(); }, Qt::QueuedConnection);
}

void SystemCheckOperation::postRefresh() {
    const std::shared_ptr<const CMivraTokenList> list = m_context.tokenList();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // A notification without user info is how Refresh learns that there is no key.
    if (!list || list->GetCount() == 0) {
        center.postNotification(SysInfoWindowController::kSysInfoRefresh);
        return;
    }
    // A reference into the list, valid because the local shared pointer keeps the list alive to
    // the end of the method.
    const CMivraTokenInfo& info = *list->begin()->GetTokenInfo();
    const _S_DEV_CONFIG& config = info.m_devConfig;
    // Without the blanks that pad the field, as everywhere else.
    center.postNotification(SysInfoWindowController::kSysInfoRefresh,
                            {{SysInfoWindowController::kSysInfoSerial,
                              QString::fromUtf8(info.GetSerialNum().GetString())},
                             {SysInfoWindowController::kSysInfoLang, m_context.lang()},
                             {SysInfoWindowController::kSysInfoRemain,
                              static_cast<uint32_t>(config.userPinAttr.bRemainTries)}});
}

QString SystemCheckOperation::diagnosticsReport() const {
    // Held for the whole call, since make gets only a bare pointer, which is null when there is no
    // list.
    const std::shared_ptr<const CMivraTokenList> list = m_context.tokenList();
    return DiagnosticsReport::make(list.get(), std::time(nullptr));
}
