// Feeds a combo box from its controller: the item count and the text at an index are asked
// for again on every reloadData. A reload tells the box only what changed, so that a box
// whose shown item stays is neither reset nor repainted.
#pragma once

#include <QAbstractListModel>
#include <QStringList>

#include <functional>

class ComboBoxDataSource : public QAbstractListModel {
    Q_OBJECT

public:
    using CountFn = std::function<int()>;
    using ItemFn = std::function<QString(int index)>;

    ComboBoxDataSource(CountFn numberOfItems, ItemFn objectValueForItemAtIndex,
                       QObject* parent = nullptr);

    void reloadData();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // Replaces the rows that differ between the texts of the last reload and `items`.
    void replaceRows(QStringList items);

    CountFn m_numberOfItems;
    ItemFn m_objectValueForItemAtIndex;
    // The texts as of the last reload, so that the view and the model agree between reloads.
    QStringList m_items;
};
