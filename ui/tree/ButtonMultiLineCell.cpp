#include "ui/tree/ButtonMultiLineCell.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// Far more than the titles of both languages.
constexpr qsizetype kMeasuredTitles = 256;

// Title sizes by title, for the title font they were measured in: layouts ask for them
// many times, and the titles change only with the language. GUI thread only.
QSize textBounds(const QString& title) {
    // The font's key rather than the font, which must not outlive the application.
    static QString measuredIn;
    static QHash<QString, QSize> sizes;
    const QFont font = ButtonMultiLineCell::titleFont();
    if (font.key() != measuredIn || sizes.size() >= kMeasuredTitles) {
        measuredIn = font.key();
        sizes.clear();
    }
    const auto known = sizes.constFind(title);
    if (known != sizes.constEnd()) {
        return *known;
    }
    const QSize size = QFontMetrics(font).boundingRect(QRect(), Qt::AlignCenter, title).size();
    sizes.insert(title, size);
    return size;
}

}  // namespace

QFont ButtonMultiLineCell::titleFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(kTitlePointSize);
    // The repair title is bilingual, so an English window draws Chinese here too. Hinted,
    // the Chinese fallback face starts FreeType's autohinter, which reads about a hundred
    // glyphs scattered over the face to find its zones: 1.5 MB more resident at start.
    // Unhinted text looks the same at this size.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QRect ButtonMultiLineCell::drawTitle(QPainter* painter, const QString& title,
                                     const QWidget* controlView) {
    const QSize text = textBounds(title);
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
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, textBounds(text()), this);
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
