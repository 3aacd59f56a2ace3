// A word-wrapped label that keeps its heights by width. Layouts ask a wrapped label for its
// height at many widths on every pass, and QLabel lays its whole text out for each answer.
#pragma once

#include <QHash>
#include <QLabel>
#include <QString>

class WrappingLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The heights are for this text; a new text starts them afresh.
    mutable QString m_measuredText;
    mutable QHash<int, int> m_heights;
};
