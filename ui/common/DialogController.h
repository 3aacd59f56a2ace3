// The base of every dialog of the tool, after the window controllers it stands for: the
// interface (a Designer form named by windowNibName) is loaded on first use of window();
// initParam… methods of the subclasses store their values before that. runModalDialog runs
// an application-modal session and answers dialogReturn, which is 1 only when done() ended
// that run: Cancel, Escape, the close box or a close from outside (a pulled key) all end it
// with 0, also when the controller is reused.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

#include "ui/common/SlotBoundDialog.h"

class QDialog;
class QWidget;
class SlotDialogRegistry;

class DialogController : public QObject, public SlotBoundDialog {
    Q_OBJECT

public:
    // Dialogs are centred on parentWindow and closed with it.
    explicit DialogController(QWidget* parentWindow);
    ~DialogController() override;

    // The form's name, also the window's object name.
    virtual QString windowNibName() const = 0;
    // Loads the interface on the first call.
    QDialog* window();
    bool isWindowLoaded() const { return !m_window.isNull(); }

    // Runs the dialog in its own modal session; returns dialogReturn when it closed. Asked
    // again while its session runs, answers 0 at once.
    quint64 runModalDialog();
    bool isRunning() const { return m_running; }
    // A new controller in `slot`, unless the one there runs its modal session: that one is
    // never destroyed under its own loop. False, with the slot as it was, when it runs.
    template <typename Controller>
    static bool renew(std::unique_ptr<Controller>& slot, QWidget* parentWindow) {
        if (slot && slot->isRunning()) {
            return false;
        }
        slot = std::make_unique<Controller>(parentWindow);
        return true;
    }
    // Shows the window without a modal session.
    void runNoModalDialog();
    // OK: dialogReturn 1, then closeDialog.
    virtual void done();
    // Cancel: dialogReturn 0, then closeDialog.
    void cancel();
    virtual void closeDialog();
    quint64 dialogReturn() const { return m_dialogReturn; }
    void setDialogReturn(quint64 value) { m_dialogReturn = value; }

    const QString& lang() const { return m_lang; }
    void setLang(const QString& lang) { m_lang = lang; }
    uint32_t slotID() const { return m_slotID; }
    void setSlotID(uint32_t slotID) { m_slotID = slotID; }
    // Puts the texts of the current language in place (once the window exists).
    void refreshUILanguage();

    // Registers the dialog to be closed as cancelled when its key is pulled; it leaves the
    // registry when the controller goes.
    void closeWhenKeyPulled(SlotDialogRegistry& registry);

    uint32_t dialogSlotID() const override { return m_slotID; }
    void closeWindow() override { closeDialog(); }

signals:
    // The window is closing, whichever way.
    void windowWillClose();

protected:
    // Builds the form into window (the generated setupUi).
    virtual void loadInterface(QDialog* window) = 0;
    // Right after loadInterface: the texts, dialogReturn 0, centred and raised. Subclasses
    // that extend it call this one.
    virtual void awakeFromNib();
    // The window title, captions and buttons from the language, and the stored values.
    virtual void applyLanguage() = 0;
    // The control that has the focus each time the dialog is shown (a push button also
    // becomes the default); null leaves the focus where it was.
    virtual QWidget* initialFocus() const { return nullptr; }
    // The text of key in the dialog's language.
    QString localized(const char* key) const;
    // Centred on the parent window and brought to the front, even over another application.
    void bringToFront();
    void focusInitialControl();

private:
    QPointer<QWidget> m_parentWindow;
    QPointer<QDialog> m_window;
    SlotDialogRegistry* m_registry = nullptr;
    QString m_lang;
    uint32_t m_slotID = 0;
    quint64 m_dialogReturn = 0;
    bool m_running = false;
};
