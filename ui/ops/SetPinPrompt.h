// The alert that asks the holder to give the chosen key a first PIN. There is at most one at
// a time and it never opens inside another modal session: it does not block (its answer
// comes as a signal), and while another modal window is open the request waits until such a
// window hides. It names its key, and closes when that key is pulled or another alert is
// asked for another key. Once answered, a display of the key asks again only after the key
// was plugged anew: an alert that came back on every reload would take the keystrokes the
// holder meant for the window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/common/SlotBoundDialog.h"

class CMivraTokenItem;
class KeyOperationContext;
class QMessageBox;
class SetPinOperation;

class SetPinPrompt : public QObject, public SlotBoundDialog {
    Q_OBJECT

public:
    SetPinPrompt(KeyOperationContext& context, SetPinOperation& operation);
    ~SetPinPrompt() override;

    // Asks about the key chosen now: at once when no modal window is open, else once none is
    // and only if that key is still chosen and still has no PIN.
    void ask();
    // The same after a display, unless the holder already answered for this key while it
    // stayed plugged.
    void askAfterDisplay();
    // Called on every display: a key that left the list is asked about again when it is back.
    void forgetKeysNotListed();

    uint32_t dialogSlotID() const override;
    void closeWindow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A key by slot and serial number: a key swapped into the slot is another key.
    struct Key {
        uint32_t slotID = 0;
        QString serial;
        bool operator==(const Key&) const = default;
    };

    std::optional<Key> chosenKey() const;
    static QString serialOf(const CMivraTokenItem& item);
    bool chosenKeyStillNeedsPin(const Key& key) const;
    void waitForModalWindows(const Key& key);
    void retry();
    void stopWaiting();
    void open(const Key& key);
    void answered(bool confirmed);

    KeyOperationContext& m_context;
    SetPinOperation& m_operation;
    QPointer<QMessageBox> m_alert;
    std::optional<Key> m_alertKey;
    std::optional<Key> m_waiting;
    // Keys whose alert was answered, until they leave the list.
    std::vector<Key> m_answered;
    // The PIN pad and messages of an accepted alert are running.
    bool m_setting = false;
};
