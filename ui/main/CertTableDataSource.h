// Feeds the certificate table from its controller: rows and cells are asked for afresh on
// every paint, and the column identifiers choose what a cell shows. A row's mark (colour,
// tooltip, and the icon in the first column) comes from the controller too.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

class CertTableDataSource : public QAbstractTableModel {
    Q_OBJECT

public:
    using RowsFn = std::function<int()>;
    using CellFn = std::function<QString(const QString& columnIdentifier, int row)>;
    // The value of a row's mark for a role; invalid for none.
    using MarkFn = std::function<QVariant(int row, int role)>;

    static inline const QStringList kColumnIdentifiers = {
        QStringLiteral("CertSubject"), QStringLiteral("CertIssuer"),
        QStringLiteral("CertStartTime"), QStringLiteral("CertEndTime")};

    CertTableDataSource(RowsFn numberOfRows, CellFn objectValue, MarkFn rowMark,
                        QObject* parent = nullptr);

    // Header titles in the order of kColumnIdentifiers.
    void setHeaderTitles(const QStringList& titles);
    void reloadData();
    // The same rows, their cells read again.
    void refreshCells();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVariant toolTip(const QModelIndex& index) const;

    RowsFn m_numberOfRows;
    CellFn m_objectValue;
    MarkFn m_rowMark;
    QStringList m_headerTitles;
    int m_rows = 0;
};
