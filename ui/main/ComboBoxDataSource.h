// Feeds a combo box from its controller: the item count and the text at an index are asked
// for again on every reloadData.
#pragma once

#include <QAbstractListModel>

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
    CountFn m_numberOfItems;
    ItemFn m_objectValueForItemAtIndex;
    // The count as of the last reload, so that the view and the model agree between reloads.
    int m_count = 0;
};
