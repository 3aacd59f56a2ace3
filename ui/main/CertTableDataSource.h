// Feeds the certificate table from its controller: rows and cells are asked for afresh on
// every paint, and the column identifiers choose what a cell shows.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

class CertTableDataSource : public QAbstractTableModel {
    Q_OBJECT

public:
    using RowsFn = std::function<int()>;
    using CellFn = std::function<QString(const QString& columnIdentifier, int row)>;

    static inline const QStringList kColumnIdentifiers = {
        QStringLiteral("CertSubject"), QStringLiteral("CertIssuer"),
        QStringLiteral("CertStartTime"), QStringLiteral("CertEndTime")};

    CertTableDataSource(RowsFn numberOfRows, CellFn objectValue, QObject* parent = nullptr);

    // Header titles in the order of kColumnIdentifiers.
    void setHeaderTitles(const QStringList& titles);
    void reloadData();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    RowsFn m_numberOfRows;
    CellFn m_objectValue;
    QStringList m_headerTitles;
    int m_rows = 0;
};
