/*
 * Sits as an event filter on a view and turns an unmodified Return, Enter or Space press into a
 * call of the open callback with the current row. Other events, and presses without a current row,
 * go on to the view.
 */
#include "ui/main/RowOpenKeys.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>

namespace {

bool IsOpenKey(const QKeyEvent& key) {
    // Enter on the keypad carries KeypadModifier, so that flag is dropped before the test;
    // Ctrl+Enter still fails it.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier &&
           (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter ||
            key.key() == Qt::Key_Space);
}

}  // namespace

RowOpenKeys::RowOpenKeys(QAbstractItemView* view, std::function<void(int row)> open)
    : QObject(view), m_view(view), m_open(std::move(open)) {
    view->installEventFilter(this);
}

bool RowOpenKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_view || event->type() != QEvent::KeyPress ||
        !IsOpenKey(*static_cast<QKeyEvent*>(event))) {
        return false;
    }
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid()) {
        return false;
    }
    // The row that opens is the chosen one, so the buttons below speak of it too.
    m_view->selectionModel()->select(
        current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_open(current.row());
    return true;
}
