#include "ui/tree/ButtonMultiLineCell.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextOption>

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

// Titles laid out once, by title and width, for the title font they were laid out in: a
// repaint (each enabling or disabling of a button) draws the laid-out glyphs instead of
// shaping the text again. Each line is centred in the width, as drawText centres it. GUI
// thread only.
const QStaticText& laidOutTitle(const QString& title, int width) {
    static QString laidOutIn;
    static QHash<QPair<QString, int>, QStaticText> titles;
    const QFont font = ButtonMultiLineCell::titleFont();
    if (font.key() != laidOutIn || titles.size() >= kMeasuredTitles) {
        laidOutIn = font.key();
        titles.clear();
    }
    auto known = titles.find({title, width});
    if (known == titles.end()) {
        // Lines break where the title does, as drawText breaks them.
        QStaticText text(QString(title).replace(QLatin1Char('\n'), QChar::LineSeparator));
        text.setTextFormat(Qt::PlainText);
        text.setTextOption(QTextOption(Qt::AlignHCenter));
        text.setTextWidth(width);
        text.prepare(QTransform(), font);
        known = titles.insert({title, width}, text);
    }
    return *known;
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
    // A title wider than the button overflows both sides alike, unwrapped.
    const int laidOutWidth = std::max(width, text.width());
    painter->drawStaticText(QPointF((width - laidOutWidth) / 2.0, (height - text.height()) / 2),
                            laidOutTitle(title, laidOutWidth));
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
