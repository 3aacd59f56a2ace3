/*
 * Draws, measures and edits a cell split into an icon strip on the left and a text frame on the
 * right. Painting, sizing and editor placement each fetch the pixmap first, convert it to its
 * logical size and derive the layout from that size, so all three agree on where the text starts.
 * Nothing is cached: a new image or decoration takes effect the next time the view asks.
 */
#include "ui/tree/ImageAndTextCell.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

// Half of `difference`, rounded up (towards plus infinity, also for a negative one).
int halfRoundedUp(int difference) {
    // Integer division truncates towards zero, so each sign needs its own form: 5 gives 3, while
    // -5 gives -(5 / 2) = -2.
    return difference >= 0 ? (difference + 1) / 2 : -(-difference / 2);
}

QSize logicalSize(const QPixmap& pixmap) {
    // Layout works in logical pixels: a 32-pixel pixmap at ratio 2 counts as 16. A null pixmap
    // gives the invalid size (-1, -1), so callers test isValid() before adding a width.
    return pixmap.isNull() ? QSize() : (pixmap.deviceIndependentSize().toSize());
}

const QStyle* styleOf(const QStyleOptionViewItem& option) {
    return option.widget != nullptr ? option.widget->style() : QApplication::style();
}

}  // namespace

QRect ImageAndTextCell::imageFrameForCellFrame(const QRect& cellFrame, const QSize& imageSize) {
    if (!imageSize.isValid() || imageSize.isEmpty()) {
        return {};
    }
    // With a cell 21 high and an icon 16 high the offset is 3. An icon taller than the cell starts
    // above it: 20 in 17 gives -1.
    return {QPoint(cellFrame.x() + kImageInset,
                   cellFrame.y() + halfRoundedUp(cellFrame.height() - imageSize.height())),
            imageSize};
}

QRect ImageAndTextCell::textFrameForCellFrame(const QRect& cellFrame, const QSize& imageSize) {
    const int strip = kImageInset + (imageSize.isValid() ? imageSize.width() : 0);
    // The limit keeps the frame from getting a negative width: a 16-pixel icon in a cell 10 wide
    // moves the left edge by 10, not 19.
    return cellFrame.adjusted(std::min(strip, cellFrame.width()), 0, 0, 0);
}

QPixmap ImageAndTextCell::imageFor(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    if (!m_image.isNull()) {
        return m_image;
    }
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (icon.isNull()) {
        return {};
    }
    const QSize size = option.decorationSize.isValid() ? option.decorationSize : QSize(16, 16);
    const qreal ratio = option.widget != nullptr ? option.widget->devicePixelRatioF() : 1.0;
    // The icon may return a smaller pixmap than requested, which is why callers measure the
    // result.
    return icon.pixmap(size, ratio);
}

QStyleOptionViewItem ImageAndTextCell::textOption(const QStyleOptionViewItem& option,
                                                  const QModelIndex& index,
                                                  const QSize& imageSize) const {
    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    // This must follow initStyleOption(), which fills in the item's decoration again.
    text.features &= ~QStyleOptionViewItem::HasDecoration;
    text.icon = QIcon();
    text.rect = textFrameForCellFrame(option.rect, imageSize);
    return text;
}

void ImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QPixmap image = imageFor(option, index);
    const QSize imageSize = logicalSize(image);
    QStyleOptionViewItem strip = option;
    initStyleOption(&strip, index);
    strip.text.clear();
    strip.icon = QIcon();
    strip.features &= ~QStyleOptionViewItem::HasDecoration;
    // The strip gets the cell's background and selection, the text its own drawing.
    const QStyle* style = styleOf(option);
    style->drawControl(QStyle::CE_ItemViewItem, &strip, painter, option.widget);
    if (!image.isNull()) {
        painter->drawPixmap(imageFrameForCellFrame(option.rect, imageSize), image);
    }
    // Drawn here rather than by the base class, which would put the decoration back.
    const QStyleOptionViewItem text = textOption(option, index, imageSize);
    // Painting order matters: the background spans the whole cell and would cover the icon or text
    // if it came later.
    style->drawControl(QStyle::CE_ItemViewItem, &text, painter, option.widget);
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QSize imageSize = logicalSize(imageFor(option, index));
    const QStyleOptionViewItem text = textOption(option, index, imageSize);
    QSize size =
        styleOf(option)->sizeFromContents(QStyle::CT_ItemViewItem, &text, QSize(), option.widget);
    // This is the strip that textFrameForCellFrame() takes off, so the text keeps its full width:
    // 19 pixels for a 16-pixel icon, 3 without one.
    size.rwidth() += kImageInset + (imageSize.isValid() ? imageSize.width() : 0);
    size.setHeight(std::max(size.height(), imageSize.isValid() ? imageSize.height() : 0));
    return size;
}

void ImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    const QSize imageSize = logicalSize(imageFor(option, index));
    editor->setGeometry(textFrameForCellFrame(option.rect, imageSize));
}
