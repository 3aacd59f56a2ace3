#include "ui/tree/KeptTitleButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

void KeptTitleButton::paintEvent(QPaintEvent* event) {
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style's own label underlines a mnemonic, places an icon and a menu's arrow, and
    // breaks lines.
    if (option.text.isEmpty() || option.text.contains(QLatin1Char('&')) ||
        option.text.contains(QLatin1Char('\n')) || !option.icon.isNull() ||
        option.features.testFlag(QStyleOptionButton::HasMenu)) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    // Centred in the contents and cut at their edges, as the style draws its label.
    const QTextLine line = titleLine();
    // The line's own height, which QTextLine::height() takes up to whole pixels and drawText
    // does not.
    const qreal height = line.ascent() + line.descent();
    if (line.horizontalAdvance() > contents.width() || height > contents.height()) {
        painter.setClipRect(contents, Qt::IntersectClip);
    }
    painter.setPen(QPen(option.palette.brush(QPalette::ButtonText), painter.pen().widthF()));
    line.draw(&painter,
              contents.topLeft() + QPointF((contents.width() - line.horizontalAdvance()) / 2,
                                           (contents.height() - height) / 2));
}

QTextLine KeptTitleButton::titleLine() {
    if (!m_layout || text() != m_laidOutText || font() != m_laidOutFont ||
        layoutDirection() != m_laidOutDirection) {
        m_laidOutText = text();
        m_laidOutFont = font();
        m_laidOutDirection = layoutDirection();
        m_layout = std::make_unique<QTextLayout>(m_laidOutText, m_laidOutFont, this);
        m_layout->setCacheEnabled(true);
        QTextOption option;
        option.setTextDirection(m_laidOutDirection);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        m_layout->setTextOption(option);
        m_layout->beginLayout();
        // As wide as drawText lets a line be that it does not wrap.
        constexpr qreal kUnwrapped = 0x01000000;
        m_layout->createLine().setLineWidth(kUnwrapped);
        m_layout->endLayout();
    }
    return m_layout->lineAt(0);
}
