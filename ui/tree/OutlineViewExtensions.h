// Selection helpers for every item view (table, tree, list), by row number of the view's
// top level; -1 means no row. The wrap flags wrap only when they are exactly 1.
#pragma once

#include <QModelIndex>
#include <QModelIndexList>

class QAbstractItemView;

namespace OutlineViewExtensions {

// The item of the selected row; invalid when no row is selected.
QModelIndex selectedItem(const QAbstractItemView& view);
// The items of all selected rows, in ascending row order.
QModelIndexList allSelectedItems(const QAbstractItemView& view);
// Without `extend`, everything is deselected first; then the row of each item shown in
// the view is added to the selection, in the given order.
void selectItems(QAbstractItemView& view, const QModelIndexList& items, bool extend);
// The row after `row`; after the last row 0 when wrapOK is 1, else -1. -1 for a row below
// -1 or not below the number of rows.
int nextRow(const QAbstractItemView& view, int row, int wrapOK);
// The first selected row after `row` while row lies within the selection's span; past the
// last selected one, the first selected row when wrapOK is 1, else -1. Outside the span,
// the first selected row. -1 without a selection.
int nextSelectedRow(const QAbstractItemView& view, int row, int wrapOK);
int firstSelectedRow(const QAbstractItemView& view);
int lastSelectedRow(const QAbstractItemView& view);

}  // namespace OutlineViewExtensions
