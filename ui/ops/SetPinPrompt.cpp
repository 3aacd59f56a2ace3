/*
 * Offers a first PIN for the chosen key and runs the setting once the holder accepts. A request
 * enters through ask() or askAfterDisplay(); it either opens the alert or parks the key in
 * m_waiting and installs an application-wide event filter, whose Hide events queue retry(). The
 * alert's finished signal leads to answered(), which notes the key, runs the PIN operation and
 * then retries what was parked meanwhile. m_alertKey decides whether an answer counts:
 * closeWindow() clears it before rejecting the alert, so answered() then stops early.
 */
#include "ui/ops/SetPinPrompt.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenItem.h"
#include "ui/common/AlertWidth.h"
#include "ui/common/KeyDescription.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/SlotDialogRegistry.h"
#include "ui/common/TokenWords.h"
#include "ui/ops/SetPinOperation.h"

SetPinPrompt::SetPinPrompt(KeyOperationContext& context, SetPinOperation& operation)
    : m_context(context), m_operation(operation) {
    m_context.slotDialogs().add(this);
}

SetPinPrompt::~SetPinPrompt() {
    m_context.slotDialogs().remove(this);
    // The alert belongs to the dialog parent, not to this object, so it has to be deleted here.
    // The QPointer is null if the alert has gone already, and deleting null does nothing.
    delete m_alert.data();
}

// A key also counts as gone when its slot now holds another serial number: an answer given for
// serial A in slot 3 is dropped once slot 3 shows serial B.
void SetPinPrompt::forgetKeysNotListed() {
    std::erase_if(m_answered, [this](const Key& key) {
        const KeyOperationContext::TokenItem item = m_context.LookupTokenItem(key.slotID);
        return !item || serialOf(*item) != key.serial;
    });
}

void SetPinPrompt::askAfterDisplay() {
    const std::optional<Key> key = chosenKey();
    if (key && std::find(m_answered.begin(), m_answered.end(), *key) == m_answered.end()) {
        ask();
    }
}

void SetPinPrompt::ask() {
    const std::optional<Key> key = chosenKey();
    if (!key) {
        return;
    }
    // An answered alert may still await deletion, but its m_alertKey is empty by then and does not
    // match, so a new alert can open.
    if (!m_alert.isNull() && m_alertKey == key) {
        m_alert->raise();
        return;
    }
    // This must come before the modal check: the old alert is application-modal itself and would
    // otherwise count as the open window to wait for.
    closeWindow();
    if (m_setting || QApplication::activeModalWidget() != nullptr) {
        waitForModalWindows(*key);
        return;
    }
    open(*key);
}

uint32_t SetPinPrompt::dialogSlotID() const {
    return m_alertKey ? m_alertKey->slotID : 0;
}

void SetPinPrompt::closeWindow() {
    // Closed from outside: nothing follows the answer.
    m_alertKey.reset();
    if (!m_alert.isNull()) {
        m_alert->reject();
    }
}

bool SetPinPrompt::eventFilter(QObject* watched, QEvent* event) {
    // An application filter sees the events of all kinds of objects, so isWidgetType() is what
    // makes the cast valid.
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal()) {
            // After the hiding window has left the modal stack.
            QMetaObject::invokeMethod(this, &SetPinPrompt::retry, Qt::QueuedConnection);
        }
    }
    // The filter only watches; returning true would swallow the event.
    return false;
}

std::optional<SetPinPrompt::Key> SetPinPrompt::chosenKey() const {
    const uint32_t slotID = m_context.selectedSlotID();
    const KeyOperationContext::TokenItem item = m_context.LookupTokenItem(slotID);
    // Slot 0 means that no key is chosen, which is also how dialogSlotID() reports that no alert
    // is open.
    if (slotID == 0 || !item) {
        return std::nullopt;
    }
    return Key{slotID, serialOf(*item)};
}

QString SetPinPrompt::serialOf(const CMivraTokenItem& item) {
    const WEX::CStringA serial = item.GetTokenInfo()->GetSerialNum();
    return QString::fromUtf8(serial.GetString(), serial.GetLength());
}

// Looks the key up afresh, since during the wait it may have been given a PIN, swapped or
// deselected.
bool SetPinPrompt::chosenKeyStillNeedsPin(const Key& key) const {
    const KeyOperationContext::TokenItem item = m_context.LookupTokenItem(key.slotID);
    return chosenKey() == key && item &&
           item->GetTokenInfo()->m_devConfig.userPinAttr.bNeverSet == 1;
}

// One request waits at a time, and a later one replaces its key. The filter is installed exactly
// while m_waiting holds a value.
void SetPinPrompt::waitForModalWindows(const Key& key) {
    if (!m_waiting) {
        qApp->installEventFilter(this);
    }
    m_waiting = key;
}

void SetPinPrompt::retry() {
    // Several hides can queue several calls. If another modal window is still open, the request
    // stays parked and the next hide tries again.
    if (!m_waiting || m_setting || QApplication::activeModalWidget() != nullptr) {
        return;
    }
    const Key key = *m_waiting;
    // Stopped before opening, so that a further queued retry() finds nothing to open.
    stopWaiting();
    if (chosenKeyStillNeedsPin(key)) {
        open(key);
    }
}

void SetPinPrompt::open(const Key& key) {
    const QString lang = m_context.lang();
    const auto text = [&lang](const char* textKey) {
        return TokenWords::localizedStringForKey(QLatin1String(textKey), lang);
    };
    const KeyOperationContext::TokenItem item = m_context.LookupTokenItem(key.slotID);
    if (!item) {
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, text(XOV_KEY("STR_ID_SETPIN")),
                                  text(XOV_KEY("STR_ID_SETPIN")), QMessageBox::NoButton,
                                  m_context.dialogParent());
    alert->setObjectName(QStringLiteral("setPinAlert"));
    alert->setTextFormat(Qt::PlainText);
    // The key on a line of its own, the request in a paragraph of its own.
    alert->setInformativeText(KeyDescription::of(*item->GetTokenInfo(), lang) +
                              QStringLiteral("\n\n") + text(XOV_KEY("InitPin_Windows_Prompt")));
    QPushButton* cancel = alert->addButton(text(XOV_KEY("Cancel")), QMessageBox::RejectRole);
    alert->addButton(text(XOV_KEY("OK")), QMessageBox::AcceptRole);
    // Cancel is both the default and the escape button, so a stray Enter or Escape does not start
    // the setting.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::ApplicationModal);
    AlertWidth::fitLines(*alert);
    // An alert rejected from code has no clicked button and counts as not confirmed. deleteLater()
    // keeps the alert alive while its own signal is being handled.
    connect(alert, &QMessageBox::finished, this, [this, alert, cancel] {
        alert->deleteLater();
        answered(alert->clickedButton() != nullptr && alert->clickedButton() != cancel);
    });
    m_alert = alert;
    m_alertKey = key;
    alert->show();
}

void SetPinPrompt::answered(bool confirmed) {
    // Taken out before setPin() runs, so that meanwhile dialogSlotID() reports no key and ask()
    // does not raise the finished alert.
    const std::optional<Key> key = m_alertKey;
    m_alertKey.reset();
    if (!key) {
        return;
    }
    // ask() may ask again about a key already answered, so this keeps each key in the list once.
    if (std::find(m_answered.begin(), m_answered.end(), *key) == m_answered.end()) {
        m_answered.push_back(*key);
    }
    if (!confirmed) {
        m_context.unhighlightChangePin();
        return;
    }
    m_setting = true;
    m_operation.setPin(key->slotID);
    m_setting = false;
    // A request for this key that came while its PIN was being set is answered by that
    // setting: the list may not know of the new PIN yet, and a cancelled setting is the
    // holder's answer.
    if (m_waiting == key) {
        stopWaiting();
    }
    // Retries that ran during the setting were turned away by m_setting, so a request for another
    // key gets its turn here.
    retry();
}

void SetPinPrompt::stopWaiting() {
    m_waiting.reset();
    qApp->removeEventFilter(this);
}
