// A cell that draws an icon in front of its text: the icon sits 3 pixels from the cell's
// left edge, centred vertically (half the height difference, rounded up); drawing, editing
// and selecting of the text use the rest of the cell. The icon is the delegate's image when
// one is set, else the item's decoration.
#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

class ImageAndTextCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kImageInset = 3;

    using QStyledItemDelegate::QStyledItemDelegate;

    const QPixmap& image() const { return m_image; }
    void setImage(const QPixmap& image) { m_image = image; }

    // Where an icon of imageSize goes in a cell: empty without an icon.
    static QRect imageFrameForCellFrame(const QRect& cellFrame, const QSize& imageSize);
    // The part of the cell left for the text: all but the icon's strip (3 pixels without one).
    static QRect textFrameForCellFrame(const QRect& cellFrame, const QSize& imageSize);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    // The delegate's image, or the item's decoration at the view's icon size.
    QPixmap imageFor(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The option without the decoration, laid out in the text frame.
    QStyleOptionViewItem textOption(const QStyleOptionViewItem& option, const QModelIndex& index,
                                    const QSize& imageSize) const;

    QPixmap m_image;
};
