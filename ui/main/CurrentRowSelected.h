// Keeps the current row of an item view selected. A view moves its current row with the
// arrows, Home and End, but a key that leaves it where it is (any of them, with one row)
// selected nothing, so a lone certificate could not be chosen by keyboard.
#pragma once

#include <QObject>

class QAbstractItemView;

class CurrentRowSelected : public QObject {
    Q_OBJECT

public:
    // Owned by the view.
    explicit CurrentRowSelected(QAbstractItemView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectCurrentRow();

    QAbstractItemView* const m_view;
};
