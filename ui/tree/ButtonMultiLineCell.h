// A push button whose title is drawn centred over the whole button in the 12-point system
// font; line breaks in the title make several lines, so long titles can take two.
#pragma once

#include <QPushButton>

class ButtonMultiLineCell : public QPushButton {
    Q_OBJECT

public:
    static constexpr qreal kTitlePointSize = 12.0;

    using QPushButton::QPushButton;

    // The title's font: the application font at 12 points, unhinted.
    static QFont titleFont();
    // Draws title centred over controlView (nothing without one) and returns the rectangle
    // at (0, 0) with the size of the title's text.
    static QRect drawTitle(QPainter* painter, const QString& title, const QWidget* controlView);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
