/*
 * Watches the key presses of a view and, once the view has dealt with a movement key, selects the
 * current row if it is not selected yet. The filter runs before the view sees the key, hence the
 * queued call.
 */
#include "ui/main/CurrentRowSelected.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>

namespace {

bool IsMoveKey(int key) {
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
    }
}

}  // namespace

CurrentRowSelected::CurrentRowSelected(QAbstractItemView* view) : QObject(view), m_view(view) {
    view->installEventFilter(this);
}

bool CurrentRowSelected::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        IsMoveKey(static_cast<QKeyEvent*>(event)->key())) {
        // After the view has moved, or not.
        QMetaObject::invokeMethod(this, &CurrentRowSelected::selectCurrentRow,
                                  Qt::QueuedConnection);
    }
    // The key is never swallowed, so the view still moves as usual.
    return false;
}

void CurrentRowSelected::selectCurrentRow() {
    QItemSelectionModel* selection = m_view->selectionModel();
    const QModelIndex current = m_view->currentIndex();
    // A current row that is already selected is left alone, which also spares a selection of
    // several rows that includes it.
    if (selection == nullptr || !current.isValid() || selection->isRowSelected(current.row())) {
        return;
    }
    selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
