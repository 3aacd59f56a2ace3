#include "ui/tree/ButtonMultiLineCell.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

QRect textBounds(const QString& title) {
    return QFontMetrics(ButtonMultiLineCell::titleFont())
        .boundingRect(QRect(), Qt::AlignCenter, title);
}

}  // namespace

QFont ButtonMultiLineCell::titleFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(kTitlePointSize);
    return font;
}

QRect ButtonMultiLineCell::drawTitle(QPainter* painter, const QString& title,
                                     const QWidget* controlView) {
    const QSize text = textBounds(title).size();
    const int width = controlView != nullptr ? controlView->width() : 0;
    const int height = controlView != nullptr ? controlView->height() : 0;
    painter->save();
    painter->setFont(titleFont());
    painter->drawText(QRect(0, (height - text.height()) / 2, width, text.height()),
                      Qt::AlignHCenter | Qt::AlignTop, title);
    painter->restore();
    return {QPoint(0, 0), text};
}

QSize ButtonMultiLineCell::sizeHint() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, textBounds(text()).size(),
                                     this);
}

QSize ButtonMultiLineCell::minimumSizeHint() const {
    return sizeHint();
}

void ButtonMultiLineCell::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    drawTitle(&painter, text(), this);
}
