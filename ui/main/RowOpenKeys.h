// Enter and Space on an item view open its current row, as a double click does. The arrows
// keep moving between rows and Tab leaves the view, so the view is one Tab stop.
#pragma once

#include <QObject>

#include <functional>

class QAbstractItemView;

class RowOpenKeys : public QObject {
    Q_OBJECT

public:
    // Owned by the view.
    RowOpenKeys(QAbstractItemView* view, std::function<void(int row)> open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* const m_view;
    const std::function<void(int row)> m_open;
};
