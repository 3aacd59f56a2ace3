/*
 * Builds a main window around one table and fills every cell before the view gets the model, so
 * the constructor carries the cost of the rows.
 */
#include "bench/startup/BareWindow.h"

#include <QStandardItemModel>
#include <QTableView>

namespace {

constexpr int kColumns = 4;
constexpr int kWidth = 720;
constexpr int kHeight = 480;

}  // namespace

BareWindow::BareWindow(int rows, QWidget* parent)
    : QMainWindow(parent), m_table(new QTableView(this)) {
    // The table owns the model and the model its items, so all go with the window.
    auto* model = new QStandardItemModel(rows, kColumns, m_table);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            model->setItem(
                row, column,
                new QStandardItem(QStringLiteral("row %1 column %2").arg(row).arg(column)));
        }
    }
    m_table->setModel(model);
    setCentralWidget(m_table);
    setWindowTitle(QStringLiteral("Bare window"));
    resize(kWidth, kHeight);
}
