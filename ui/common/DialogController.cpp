/*
 * Runs the life of a dialog around a form that the subclass supplies. window() creates the QDialog
 * on first use, has the subclass fill it, then applies texts and position; later calls return the
 * same dialog, which is hidden between modal runs rather than destroyed. done() and cancel() set
 * the result and close the window, which ends exec() in runModalDialog().
 */
#include "ui/common/DialogController.h"

#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "contract/XOVLocalized.h"
#include "ui/common/ScreenFit.h"
#include "ui/common/SlotDialogRegistry.h"
#include "ui/common/TokenWords.h"
#include "ui/tree/XOVWindow.h"

DialogController::DialogController(QWidget* parentWindow) : m_parentWindow(parentWindow) {}

// Leaves the registry first, so that it no longer lists a controller that is going away. The
// QPointer is null when the parent window has already destroyed the dialog, and the delete then
// does nothing.
DialogController::~DialogController() {
    if (m_registry != nullptr) {
        m_registry->remove(this);
    }
    delete m_window.data();
}

QDialog* DialogController::window() {
    if (m_window.isNull()) {
        // Stored before the steps below: awakeFromNib() calls refreshUILanguage() and
        // bringToFront(), which do nothing while m_window is null.
        m_window = new QDialog(m_parentWindow);
        m_window->setObjectName(windowNibName());
        loadInterface(m_window);
        XOVWindow::attach(m_window);
        connect(m_window, &QDialog::finished, this, &DialogController::windowWillClose);
        awakeFromNib();
    }
    return m_window;
}

void DialogController::awakeFromNib() {
    refreshUILanguage();
    m_dialogReturn = 0;
    bringToFront();
}

quint64 DialogController::runModalDialog() {
    if (m_running) {
        return 0;
    }
    QDialog* dialog = window();
    m_dialogReturn = 0;
    dialog->setWindowModality(Qt::ApplicationModal);
    bringToFront();
    focusInitialControl();
    m_running = true;
    dialog->exec();
    m_running = false;
    // Asked through the QPointer again, because the dialog may have been destroyed with its parent
    // while exec() ran.
    if (!m_window.isNull()) {
        m_window->hide();
    }
    return m_dialogReturn;
}

void DialogController::runNoModalDialog() {
    QDialog* dialog = window();
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
    bringToFront();
}

void DialogController::done() {
    // Set before the close, so that a slot of windowWillClose already reads the new result.
    m_dialogReturn = 1;
    closeDialog();
}

void DialogController::cancel() {
    m_dialogReturn = 0;
    closeDialog();
}

void DialogController::closeDialog() {
    // close() rejects a visible dialog, which also ends its modal session.
    if (!m_window.isNull()) {
        m_window->close();
    }
}

void DialogController::refreshUILanguage() {
    if (!m_window.isNull()) {
        applyLanguage();
    }
}

void DialogController::closeWhenKeyPulled(SlotDialogRegistry& registry) {
    if (m_registry != nullptr) {
        m_registry->remove(this);
    }
    m_registry = &registry;
    registry.add(this);
}

QString DialogController::localized(const char* key) const {
    return TokenWords::localizedStringForKey(QLatin1String(key), m_lang);
}

void DialogController::bringToFront() {
    QDialog* dialog = m_window;
    if (dialog == nullptr) {
        return;
    }
    dialog->adjustSize();
    ScreenFit::fit(*dialog);
    if (m_parentWindow != nullptr) {
        const QRect parent = m_parentWindow->window()->frameGeometry();
        // With the parent's centre at x 200 and a dialog 600 wide, rect().center() is 299 and the
        // left edge comes out at -99; on a screen starting at 0 the step below moves it to 0.
        QPoint topLeft = parent.center() - dialog->rect().center();
        // A dialog taller or wider than the window still starts on the screen.
        if (const QScreen* screen = m_parentWindow->screen()) {
            const QRect available = screen->availableGeometry();
            topLeft.setX(std::max(topLeft.x(), available.left()));
            topLeft.setY(std::max(topLeft.y(), available.top()));
        }
        dialog->move(topLeft);
    }
    dialog->raise();
    dialog->activateWindow();
}

void DialogController::focusInitialControl() {
    QWidget* control = initialFocus();
    if (control == nullptr) {
        return;
    }
    // A reused dialog would otherwise keep the focus, and with it Enter, on the button that
    // closed it last time.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        button->setDefault(true);
    }
    control->setFocus(Qt::OtherFocusReason);
}
