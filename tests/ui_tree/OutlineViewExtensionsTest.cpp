/*
 * Checks free functions that select items in a view and answer questions about its rows: which are
 * selected, and which comes next. The fixture gives a tree view of eight rows, and its select
 * helper goes through selectItems, so most tests rely on that function too. Rows are plain
 * numbers, with -1 for none, while items are model indexes, with an invalid index for none.
 */
#include "ui/tree/OutlineViewExtensions.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

#include <initializer_list>

namespace {

using namespace OutlineViewExtensions;

constexpr int kRows = 8;

// A view of eight rows with the given rows selected.
class SelectionTest : public testing::Test {
protected:
    SelectionTest() : model(kRows, 2) {
        view.setModel(&model);
        // Several rows have to be selected at once, which the default single selection mode of a
        // view does not provide for.
        view.setSelectionMode(QAbstractItemView::MultiSelection);
    }

    void select(std::initializer_list<int> rows) {
        QModelIndexList items;
        for (const int row : rows) {
            items.append(model.index(row, 0));
        }
        // Passing false replaces whatever was selected before, so a test gets exactly the rows it
        // lists.
        selectItems(view, items, false);
    }

    // The model is declared before the view and is therefore destroyed after it, so the view does
    // not outlive its model.
    QStandardItemModel model;
    QTreeView view;
};

// wrapOK is an int and not a bool because the cases also pass 2, which must not count as
// permission to wrap.
struct NextCase {
    int row;
    int wrapOK;
    int expected;
};

class NextSelectedRowTest : public SelectionTest, public testing::WithParamInterface<NextCase> {};

TEST_P(NextSelectedRowTest, WithRowsTwoAndFiveSelected) {
    select({5, 2});
    EXPECT_EQ(nextSelectedRow(view, GetParam().row, GetParam().wrapOK), GetParam().expected);
}

// From row 5, the last one selected, the search goes back to 2 just with wrapOK 1 and otherwise
// gives -1. Row 7 is not selected itself and lies behind both; from there the answer is 2 even
// with wrapOK 0.
INSTANTIATE_TEST_SUITE_P(Rows, NextSelectedRowTest,
                         testing::Values(NextCase{2, 1, 5}, NextCase{2, 0, 5}, NextCase{3, 0, 5},
                                         NextCase{5, 1, 2}, NextCase{5, 0, -1},
                                         // Only exactly 1 wraps.
                                         NextCase{5, 2, -1}, NextCase{7, 1, 2}, NextCase{7, 0, 2},
                                         NextCase{-1, 0, 2}, NextCase{0, 0, 2}));

class NextRowTest : public SelectionTest, public testing::WithParamInterface<NextCase> {};

TEST_P(NextRowTest, OverEightRows) {
    EXPECT_EQ(nextRow(view, GetParam().row, GetParam().wrapOK), GetParam().expected);
}

// -1 is a valid start and means before the first row, so it leads to 0. 8 and -2 lie outside the
// view and give -1 even though wrapping is allowed.
INSTANTIATE_TEST_SUITE_P(Rows, NextRowTest,
                         testing::Values(NextCase{-1, 0, 0}, NextCase{0, 0, 1}, NextCase{6, 0, 7},
                                         NextCase{7, 1, 0}, NextCase{7, 0, -1}, NextCase{7, 2, -1},
                                         NextCase{8, 1, -1}, NextCase{-2, 1, -1}));

TEST_F(SelectionTest, NextRowOfAnEmptyViewIsNone) {
    // With no rows left, the start value -1 must not lead to row 0, and wrapping has nowhere to
    // go.
    model.setRowCount(0);
    EXPECT_EQ(nextRow(view, -1, 1), -1);
}

TEST_F(SelectionTest, WithoutSelectionEveryAnswerIsNone) {
    EXPECT_FALSE(selectedItem(view).isValid());
    EXPECT_TRUE(allSelectedItems(view).isEmpty());
    EXPECT_EQ(firstSelectedRow(view), -1);
    EXPECT_EQ(lastSelectedRow(view), -1);
    EXPECT_EQ(nextSelectedRow(view, 3, 1), -1);
}

TEST_F(SelectionTest, SelectedItemsComeInRowOrder) {
    // The rows are selected in descending order, so the ascending answers below cannot simply
    // repeat the order of selection.
    select({5, 2});
    EXPECT_EQ(selectedItem(view).row(), 2);
    const QModelIndexList items = allSelectedItems(view);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].row(), 2);
    EXPECT_EQ(items[1].row(), 5);
    EXPECT_EQ(firstSelectedRow(view), 2);
    EXPECT_EQ(lastSelectedRow(view), 5);
}

TEST_F(SelectionTest, ExtendingKeepsTheSelectionAndReplacingDropsIt) {
    select({1});
    // With true, row 4 joins row 1; the later call with false drops both and leaves row 6 alone.
    selectItems(view, {model.index(4, 0)}, true);
    EXPECT_EQ(allSelectedItems(view).size(), 2);
    selectItems(view, {model.index(6, 0)}, false);
    ASSERT_EQ(allSelectedItems(view).size(), 1);
    EXPECT_EQ(firstSelectedRow(view), 6);
}

TEST_F(SelectionTest, ItemsNotShownInTheViewAreLeftOut) {
    QStandardItemModel other(kRows, 1);
    // The index from the other model has row number 3, which exists here as well. It must be
    // skipped because of its model and not mapped to row 3 of this view, and the invalid index
    // must not stop the valid one after it.
    selectItems(view, {other.index(3, 0), QModelIndex(), model.index(1, 0)}, false);
    ASSERT_EQ(allSelectedItems(view).size(), 1);
    EXPECT_EQ(firstSelectedRow(view), 1);
}

TEST(OutlineViewExtensions, ARowCountsWhenOneOfItsCellsIsSelected) {
    QStandardItemModel model(4, 3);
    QTableView table;
    table.setModel(&model);
    // A single cell in the last column is selected, so a check of column 0 or of fully selected
    // rows would miss row 3. The table view also shows that the function is not tied to trees.
    table.selectionModel()->select(model.index(3, 2), QItemSelectionModel::Select);
    EXPECT_EQ(firstSelectedRow(table), 3);
}

}  // namespace
