// Drives the modal dialogs and message boxes that the code under test opens and blocks in.
// Steps run in order, one for each modal window that becomes active; a window a step leaves
// open is closed after it. A test fails instead of hanging: a step whose window does not come
// within the time-out fails, and a modal window that comes when no step is left is reported
// and closed.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

class ModalDriver {
public:
    using Step = std::function<void(QWidget* modal)>;

    explicit ModalDriver(int timeoutMs = 10000);
    // Reports steps whose window never came.
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Appends a step for the next modal window.
    ModalDriver& then(Step step);
    // Waits, serving events, until every step has run; false on time-out.
    bool waitForAll();
    // Title and text of every modal window handled so far, "title|text" in order.
    const QStringList& seen() const { return m_seen; }

    // Step helpers.
    static void type(QWidget* modal, const char* objectName, const QString& text);
    static void click(QWidget* modal, const char* objectName);
    // Clicks the button whose text is `text`.
    static void clickText(QWidget* modal, const QString& text);
    // OK of a dialog or message box (its accepting button).
    static void accept(QWidget* modal);
    // The window's text: a message box's text and informative text, else its title.
    static QString textOf(QWidget* modal);
    // Closes a modal window in a way that ends its session, whatever kind it is.
    static void dismiss(QWidget* modal);

private:
    void poll();

    const int m_timeoutMs;
    std::deque<Step> m_steps;
    QTimer m_timer;
    QElapsedTimer m_sinceProgress;
    QPointer<QWidget> m_last;
    // Steps queued or running, and their windows.
    int m_running = 0;
    QList<QWidget*> m_inStep;
    QStringList m_seen;
};
