#include "ui/tree/XOVWindow.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool isTextEditor(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// The editor a click on `widget` lands in: the widget or the editor it is the inside of (the
// viewport of a text edit, the line edit of a spin box).
const QWidget* editorOf(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (isTextEditor(w)) {
            return w;
        }
    }
    return nullptr;
}

bool isRightClick(const QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        return static_cast<const QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        return static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
    }
    return false;
}

}  // namespace

XOVWindow* XOVWindow::attach(QWidget* window) {
    if (auto* existing = window->findChild<XOVWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new XOVWindow(window);
}

XOVWindow::XOVWindow(QWidget* window) : QObject(window), m_window(window) {
    // Clicks go to the widget under the mouse, not to the window: only the application
    // sees them all first.
    qApp->installEventFilter(this);
}

bool XOVWindow::dropsRightClickOn(const QWidget* receiver) {
    const QWidget* editor = editorOf(receiver);
    if (editor == nullptr) {
        return false;
    }
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == editor || editor->isAncestorOf(focus));
}

bool XOVWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType() || !isRightClick(event)) {
        return false;
    }
    const auto* receiver = static_cast<QWidget*>(watched);
    return receiver->window() == m_window && dropsRightClickOn(receiver);
}
