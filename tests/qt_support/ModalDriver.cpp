/*
 * Polls for the active modal window from a timer, which keeps firing inside the nested event loop
 * of a blocked exec(), and hands each new window to the oldest queued step. The poll only queues
 * that step; it runs in a later turn of the event loop, and a window it leaves open is dismissed.
 * m_last and m_inStep keep one window from using up two steps, while m_steps and m_running
 * together tell waitForAll when the work is done. A step has to be queued before the code under
 * test opens its window, or the poll reports the window as unexpected.
 */
#include "ModalDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

constexpr int kPollMs = 5;

QString Describe(QWidget* modal) {
    return modal->windowTitle() + QLatin1Char('|') + ModalDriver::textOf(modal);
}

}  // namespace

ModalDriver::ModalDriver(int timeoutMs) : m_timeoutMs(timeoutMs) {
    m_timer.setInterval(kPollMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_sinceProgress.start();
    m_timer.start();
}

ModalDriver::~ModalDriver() {
    m_timer.stop();
    if (!m_steps.empty()) {
        ADD_FAILURE() << m_steps.size() << " expected modal window(s) never came; seen: "
                      << m_seen.join(QLatin1String(" / ")).toStdString();
    }
}

ModalDriver& ModalDriver::then(Step step) {
    // The clock of an idle driver has been running since the last window, so the first step of an
    // empty queue starts it afresh: with a 10000 ms time-out and 12000 ms of idling, the next poll
    // would otherwise fail the step at once.
    if (m_steps.empty()) {
        m_sinceProgress.restart();
    }
    m_steps.push_back(std::move(step));
    return *this;
}

bool ModalDriver::waitForAll() {
    // An empty queue only means that the last step was handed over; m_running reaches 0 once it
    // has finished.
    return QTest::qWaitFor([this] { return m_steps.empty() && m_running == 0; }, m_timeoutMs);
}

void ModalDriver::poll() {
    if (!m_last.isNull() && !m_last->isVisible()) {
        m_last = nullptr;
    }
    QWidget* modal = QApplication::activeModalWidget();
    // A window whose step still runs (it opened another one) is not new when it comes back.
    const bool fresh = modal != nullptr && modal->isVisible() && modal != m_last.data() &&
                       !m_inStep.contains(modal);
    if (!fresh) {
        if (!m_steps.empty() && m_sinceProgress.elapsed() > m_timeoutMs) {
            ADD_FAILURE() << "no modal window came for the next step within " << m_timeoutMs
                          << " ms; seen: " << m_seen.join(QLatin1String(" / ")).toStdString();
            // Dropping the remaining steps reports the time-out once instead of at every later
            // poll, and lets waitForAll return.
            m_steps.clear();
            if (modal != nullptr) {
                dismiss(modal);
            }
        }
        return;
    }
    m_last = modal;
    m_seen.append(Describe(modal));
    m_sinceProgress.restart();
    if (m_steps.empty()) {
        ADD_FAILURE() << "unexpected modal window: " << Describe(modal).toStdString();
        dismiss(modal);
        return;
    }
    // Run from the event loop, not inside this timer's call: a step that opens another modal
    // window blocks in it, and the timer must go on serving that one.
    QPointer<QWidget> guard(modal);
    // Counts from here and not from the start of the step, since the queued call may still be
    // waiting while m_steps is already empty.
    ++m_running;
    m_inStep.append(modal);
    QMetaObject::invokeMethod(
        &m_timer,
        [this, guard, step = std::move(m_steps.front())] {
            // Its destructor lowers m_running on every way out, so a window destroyed before its
            // turn cannot leave waitForAll waiting.
            const struct Done {
                ModalDriver& driver;
                QWidget* modal;
                ~Done() {
                    --driver.m_running;
                    driver.m_inStep.removeOne(modal);
                }
            } done{*this, guard.data()};
            if (guard.isNull()) {
                return;
            }
            step(guard);
            if (!guard.isNull() && guard->isVisible()) {
                dismiss(guard);
            }
            if (guard.isNull() || !guard->isVisible()) {
                m_last = nullptr;  // a reused dialog counts again when it comes back
            }
        },
        Qt::QueuedConnection);
    m_steps.pop_front();
}

void ModalDriver::type(QWidget* modal, const char* objectName, const QString& text) {
    auto* edit = modal->findChild<QLineEdit*>(QLatin1String(objectName));
    ASSERT_NE(edit, nullptr) << objectName;
    QTest::keyClicks(edit, text);
}

void ModalDriver::click(QWidget* modal, const char* objectName) {
    auto* button = modal->findChild<QAbstractButton*>(QLatin1String(objectName));
    ASSERT_NE(button, nullptr) << objectName;
    QTest::mouseClick(button, Qt::LeftButton);
}

void ModalDriver::clickText(QWidget* modal, const QString& text) {
    for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
        // The raw texts are compared, so the ampersand of a mnemonic has to be passed too: "Save"
        // does not match "&Save".
        if (button->text() == text && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString() << " in " << Describe(modal).toStdString();
}

// Tries three ways in turn: a message box's button by its role, the OK button of a button box,
// then the visible default button. The last serves dialogs whose accepting button is no standard
// OK.
void ModalDriver::accept(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        for (QAbstractButton* button : box->buttons()) {
            const QMessageBox::ButtonRole role = box->buttonRole(button);
            if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) {
                button->click();
                return;
            }
        }
    }
    if (auto* buttons = modal->findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
            ok->click();
            return;
        }
    }
    for (QPushButton* button : modal->findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible()) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no OK button in " << Describe(modal).toStdString();
}

QString ModalDriver::textOf(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        return box->informativeText().isEmpty()
                   ? box->text()
                   : box->text() + QLatin1Char('|') + box->informativeText();
    }
    return modal->windowTitle();
}

void ModalDriver::dismiss(QWidget* modal) {
    // A message box without an escape button ignores close(); rejecting ends any dialog's
    // session, and hiding ends that of anything else.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    }
    if (modal->isVisible()) {
        modal->hide();
    }
}
