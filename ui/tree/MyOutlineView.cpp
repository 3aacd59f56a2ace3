#include "ui/tree/MyOutlineView.h"

Qt::DropActions MyOutlineView::draggingSourceOperationMaskForLocal(bool isLocal) {
    return isLocal ? Qt::DropActions(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
                   : Qt::DropActions(Qt::CopyAction);
}

void MyOutlineView::startDrag(Qt::DropActions supportedActions) {
    // A drag cannot tell in advance where it will end, so it offers what any target may do.
    QTreeView::startDrag(supportedActions & draggingSourceOperationMaskForLocal(false));
}
