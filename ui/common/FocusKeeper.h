// Keeps the keyboard focus of a window on the control the user put it on. Qt moves the focus
// on by itself when the focused control is disabled (a reload disables the list buttons, a
// removed certificate its buttons) or when the window comes back from a dialog, and the
// control it lands on can be one that quits. The keeper remembers where the user put the
// focus (click, Tab, shortcut) and puts it back there whenever anything else moved it; while
// that control cannot take it, the fallback does.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

class FocusKeeper : public QObject {
public:
    // fallback: the control for the focus while the remembered one cannot have it.
    FocusKeeper(QWidget* window, std::function<QWidget*()> fallback);
    ~FocusKeeper() override;

    // Puts the focus back on the remembered control, else on the fallback.
    void restore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // previous: the control that had the focus before it.
    static bool chosenByUser(Qt::FocusReason reason, const QWidget* previous);
    static bool canTakeFocus(const QWidget* widget);

    QWidget* m_window;
    std::function<QWidget*()> m_fallback;
    QPointer<QWidget> m_chosen;
    QPointer<QWidget> m_current;
    bool m_restoring = false;
};
