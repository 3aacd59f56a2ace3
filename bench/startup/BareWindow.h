// The reference of the start-up pair: a bare main window of the tool's size holding a table
// of `rows` rows and the certificate table's four columns.
#pragma once

#include <QMainWindow>

class QTableView;

class BareWindow : public QMainWindow {
    Q_OBJECT

public:
    BareWindow(int rows, QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }

private:
    QTableView* m_table;
};
