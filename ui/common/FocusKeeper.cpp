/*
 * Watches every event of the application for a FocusIn inside one window and sorts it by what
 * caused it. Focus the user gave becomes the remembered control; focus that arrived otherwise is
 * moved back at once, to that control or, while it cannot take it, to the fallback. The last
 * focused control is tracked as well, because a Tab counts as the user's only when the control it
 * left could still hold the focus.
 */
#include "ui/common/FocusKeeper.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

#include <utility>

FocusKeeper::FocusKeeper(QWidget* window, std::function<QWidget*()> fallback)
    : QObject(window), m_window(window), m_fallback(std::move(fallback)) {
    qApp->installEventFilter(this);
}

FocusKeeper::~FocusKeeper() {
    qApp->removeEventFilter(this);
}

void FocusKeeper::restore() {
    QWidget* target = canTakeFocus(m_chosen) ? m_chosen.data() : m_fallback();
    if (target != nullptr && canTakeFocus(target) && m_window->focusWidget() != target) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != m_window) {
        return false;
    }
    // Updated for every focus change, ours included. The old value is needed below, and it reads
    // null once that control is deleted.
    const QPointer<QWidget> previous = std::exchange(m_current, widget);
    if (chosenByUser(static_cast<QFocusEvent*>(event)->reason(), previous)) {
        m_chosen = widget;
        return false;
    }
    if (widget == m_chosen || m_restoring) {
        return false;
    }
    // At once, so that not even one key press reaches the control Qt chose.
    m_restoring = true;
    // setFocus sends a nested FocusIn through this same filter; the flag lets it pass instead of
    // starting another restore.
    restore();
    m_restoring = false;
    // True swallows the event for a control that has already lost the focus again; if no target
    // was found, the control keeps both.
    return m_window->focusWidget() != widget;
}

bool FocusKeeper::chosenByUser(Qt::FocusReason reason, const QWidget* previous) {
    switch (reason) {
        case Qt::MouseFocusReason:
        case Qt::ShortcutFocusReason:
            return true;
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
            // Qt also tabs on, by itself, from a control that is being disabled or hidden
            // (its page switched away).
            return previous == nullptr || (previous->isEnabled() && previous->isVisible());
        default:
            return false;
    }
}

bool FocusKeeper::canTakeFocus(const QWidget* widget) {
    return widget != nullptr && widget->isEnabled() && widget->isVisible() &&
           widget->focusPolicy() != Qt::NoFocus;
}
