/*
 * Presents two callbacks as a flat Qt list model whose row count changes only in reloadData, while
 * each text is fetched live when a view asks.
 */
#include "ui/main/ComboBoxDataSource.h"

ComboBoxDataSource::ComboBoxDataSource(CountFn numberOfItems, ItemFn objectValueForItemAtIndex,
                                       QObject* parent)
    : QAbstractListModel(parent),
      m_numberOfItems(std::move(numberOfItems)),
      m_objectValueForItemAtIndex(std::move(objectValueForItemAtIndex)) {}

void ComboBoxDataSource::reloadData() {
    beginResetModel();
    // Asked between begin and end, so that views have dropped their old rows before the count
    // changes.
    m_count = m_numberOfItems();
    endResetModel();
}

int ComboBoxDataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

QVariant ComboBoxDataSource::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_count ||
        (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    return m_objectValueForItemAtIndex(index.row());
}
