/*
 * Keeps a copy of the item texts and brings it up to date on reloadData. All new texts are
 * gathered through the callbacks before a row changes, then replaceRows finds the one stretch that
 * differs and announces it with the narrowest signal that fits.
 */
#include "ui/main/ComboBoxDataSource.h"

#include <algorithm>

ComboBoxDataSource::ComboBoxDataSource(CountFn numberOfItems, ItemFn objectValueForItemAtIndex,
                                       QObject* parent)
    : QAbstractListModel(parent),
      m_numberOfItems(std::move(numberOfItems)),
      m_objectValueForItemAtIndex(std::move(objectValueForItemAtIndex)) {}

void ComboBoxDataSource::reloadData() {
    QStringList items;
    const int count = m_numberOfItems();
    items.reserve(count);
    for (int index = 0; index < count; ++index) {
        items.append(m_objectValueForItemAtIndex(index));
    }
    replaceRows(std::move(items));
}

void ComboBoxDataSource::replaceRows(QStringList items) {
    // The rows before and after the change keep their places.
    const qsizetype shorter = std::min(items.size(), m_items.size());
    qsizetype first = 0;
    while (first < shorter && items[first] == m_items[first]) {
        ++first;
    }
    qsizetype kept = 0;
    // The limit keeps the common tail from overlapping the common head: from [A] to [A, A] the
    // head takes one row, the tail none, and one row is inserted at 1. Without it the tail would
    // count the same row again and removed would be -1.
    while (kept < shorter - first &&
           items[items.size() - 1 - kept] == m_items[m_items.size() - 1 - kept]) {
        ++kept;
    }
    // From [A, B, C] to [A, C], first is 1 and kept is 1, so removed is 1, inserted is 0, and only
    // row 1 goes.
    const int removed = static_cast<int>(m_items.size() - first - kept);
    const int inserted = static_cast<int>(items.size() - first - kept);
    const int at = static_cast<int>(first);
    if (removed > 0 && removed == inserted) {
        m_items = std::move(items);
        Q_EMIT dataChanged(index(at), index(at + removed - 1));
    } else if (removed > 0 && inserted > 0) {
        // Stretches of different lengths fit no single remove or insert, so the whole model is
        // reset.
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
    } else if (removed > 0) {
        beginRemoveRows(QModelIndex(), at, at + removed - 1);
        m_items = std::move(items);
        endRemoveRows();
    } else if (inserted > 0) {
        beginInsertRows(QModelIndex(), at, at + inserted - 1);
        m_items = std::move(items);
        endInsertRows();
    }
}

int ComboBoxDataSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant ComboBoxDataSource::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    return m_items[index.row()];
}
