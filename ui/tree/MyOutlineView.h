// A tree view that lets items be dragged anywhere within the tool but only copied out of it,
// and that acts on the click that activates its window (Qt hands that click to the view).
#pragma once

#include <QTreeView>

class MyOutlineView : public QTreeView {
    Q_OBJECT

public:
    using QTreeView::QTreeView;

    // Every action for a drop within the tool, only copying for other programs.
    static Qt::DropActions draggingSourceOperationMaskForLocal(bool isLocal);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};
