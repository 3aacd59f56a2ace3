/*
 * Serves a read-only table whose row count, cell texts and row marks come from three callbacks.
 * The row count is fetched by reloadData and kept, so the table is empty until the first reload;
 * texts and marks are not kept but fetched whenever the view asks for them.
 */
#include "ui/main/CertTableDataSource.h"

CertTableDataSource::CertTableDataSource(RowsFn numberOfRows, CellFn objectValue, MarkFn rowMark,
                                         QObject* parent)
    : QAbstractTableModel(parent),
      m_numberOfRows(std::move(numberOfRows)),
      m_objectValue(std::move(objectValue)),
      m_rowMark(std::move(rowMark)),
      m_headerTitles(kColumnIdentifiers) {}

// Until this is called the column identifiers themselves stand as titles. With fewer titles than
// columns, headerData leaves the rest to the base class, which shows the section's number.
void CertTableDataSource::setHeaderTitles(const QStringList& titles) {
    m_headerTitles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void CertTableDataSource::reloadData() {
    beginResetModel();
    // The count changes between the begin and end calls, so that views drop their old indexes
    // along with the old rows.
    m_rows = m_numberOfRows();
    endResetModel();
}

void CertTableDataSource::refreshCells() {
    // Without rows there is no valid index to name as a corner. The count is not fetched again, so
    // added or removed rows need reloadData.
    if (m_rows > 0) {
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
    }
}

int CertTableDataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int CertTableDataSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kColumnIdentifiers.size());
}

QVariant CertTableDataSource::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return m_objectValue(kColumnIdentifiers.at(index.column()), index.row());
        case Qt::DecorationRole:
            // The icon is asked for in the first column only; the colour below applies to the
            // whole row.
            return index.column() == 0 ? m_rowMark(index.row(), role) : QVariant();
        case Qt::ForegroundRole:
            return m_rowMark(index.row(), role);
        case Qt::ToolTipRole:
            return toolTip(index);
        default:
            return {};
    }
}

QVariant CertTableDataSource::toolTip(const QModelIndex& index) const {
    // The whole text of a cell that the column cuts, then why the certificate is marked.
    const QString text = m_objectValue(kColumnIdentifiers.at(index.column()), index.row());
    const QString mark = m_rowMark(index.row(), Qt::ToolTipRole).toString();
    return mark.isEmpty() ? text : text + QLatin1Char('\n') + mark;
}

QVariant CertTableDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_headerTitles.size()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return m_headerTitles.at(section);
}
