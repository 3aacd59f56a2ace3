/*
 * Answers questions about a view's selection from a sorted list of distinct top-level row numbers,
 * rebuilt from the selection model on each call. Rows nested under an expanded item do not count.
 * Stepping to the next plain row uses just the model's row count, and selecting items writes
 * straight to the selection model.
 */
#include "ui/tree/OutlineViewExtensions.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <algorithm>
#include <vector>

namespace {

constexpr int kNoRow = -1;

// The selected rows of the top level, ascending.
std::vector<int> selectedRows(const QAbstractItemView& view) {
    std::vector<int> rows;
    const QItemSelectionModel* selection = view.selectionModel();
    if (selection == nullptr) {
        return rows;
    }
    // By cell, so a row counts whatever the view's selection behaviour.
    for (const QModelIndex& index : selection->selectedIndexes()) {
        if (index.parent() == view.rootIndex()) {
            rows.push_back(index.row());
        }
    }
    std::ranges::sort(rows);
    // Duplicates are dropped only between neighbours, hence the sort first: cells in rows 4, 1, 1
    // become 1, 4.
    rows.erase(std::ranges::unique(rows).begin(), rows.end());
    return rows;
}

int rowCount(const QAbstractItemView& view) {
    return view.model() != nullptr ? view.model()->rowCount(view.rootIndex()) : 0;
}

}  // namespace

namespace OutlineViewExtensions {

QModelIndex selectedItem(const QAbstractItemView& view) {
    const int row = firstSelectedRow(view);
    return row == kNoRow ? QModelIndex() : view.model()->index(row, 0, view.rootIndex());
}

QModelIndexList allSelectedItems(const QAbstractItemView& view) {
    QModelIndexList items;
    for (const int row : selectedRows(view)) {
        items.append(view.model()->index(row, 0, view.rootIndex()));
    }
    return items;
}

void selectItems(QAbstractItemView& view, const QModelIndexList& items, bool extend) {
    QItemSelectionModel* selection = view.selectionModel();
    if (selection == nullptr) {
        return;
    }
    if (!extend) {
        // This leaves the current index alone; only the selection is emptied.
        selection->clearSelection();
    }
    for (const QModelIndex& item : items) {
        // An index of another model, such as the source behind a proxy, is skipped.
        if (item.isValid() && item.model() == view.model()) {
            selection->select(item, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

int nextRow(const QAbstractItemView& view, int row, int wrapOK) {
    const int rows = rowCount(view);
    // An empty view has no row 0 to wrap to.
    if (row < kNoRow || row >= rows || rows == 0) {
        return kNoRow;
    }
    // The row -1 is accepted as a start: with three rows, -1 gives 0, 1 gives 2, and 2 wraps or
    // ends.
    if (row + 1 < rows) {
        return row + 1;
    }
    return wrapOK == 1 ? 0 : kNoRow;
}

int nextSelectedRow(const QAbstractItemView& view, int row, int wrapOK) {
    const std::vector<int> rows = selectedRows(view);
    if (rows.empty()) {
        return kNoRow;
    }
    // This restart ignores wrapOK: with rows 2, 5, 9 selected, both -1 and 10 give 2.
    if (row < 0 || row > rows.back()) {
        return rows.front();
    }
    // The given row need not be selected: with 2, 5, 9, row 3 gives 5 and 5 gives 9. Row 9 finds
    // nothing and depends on wrapOK.
    const auto after = std::ranges::upper_bound(rows, row);
    if (after != rows.end()) {
        return *after;
    }
    return wrapOK == 1 ? rows.front() : kNoRow;
}

int firstSelectedRow(const QAbstractItemView& view) {
    const std::vector<int> rows = selectedRows(view);
    return rows.empty() ? kNoRow : rows.front();
}

int lastSelectedRow(const QAbstractItemView& view) {
    const std::vector<int> rows = selectedRows(view);
    return rows.empty() ? kNoRow : rows.back();
}

}  // namespace OutlineViewExtensions
