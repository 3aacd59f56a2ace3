// The cell and button widgets: where the icon and the text of ImageAndTextCell go, and the
// title of ButtonMultiLineCell.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>

#include "ui/tree/ButtonMultiLineCell.h"
#include "ui/tree/ImageAndTextCell.h"
#include "ui/tree/MyOutlineView.h"

namespace {

// Checks the positions and sizes that the tree's cells and the button with several lines compute.
// Most calls go to static functions with plain rectangles, so expected values can be worked out by
// hand; the delegate test uses a real view and compares with Qt's plain delegate. One test
// compares the button title pixel by pixel with the same text drawn by QPainter. The last checks
// which drag actions are offered inside and outside the tool.
struct FrameCase {
    QRect cell;
    QSize image;
    QRect expected;
};

class ImageFrameTest : public testing::TestWithParam<FrameCase> {};

TEST_P(ImageFrameTest, IconSitsThreeFromTheLeftAndCentresRoundingUp) {
    EXPECT_EQ(ImageAndTextCell::imageFrameForCellFrame(GetParam().cell, GetParam().image),
              GetParam().expected);
}

// In the first case the icon starts at 10 + 3 = 13 and, with 20 - 16 = 4 pixels to share, at 20 +
// 2 = 22. QSize() is an invalid size and stands for no icon, which gives a null rectangle.
INSTANTIATE_TEST_SUITE_P(
    Frames, ImageFrameTest,
    testing::Values(FrameCase{QRect(10, 20, 100, 20), QSize(16, 16), QRect(13, 22, 16, 16)},
                    // Odd difference: 5 / 2 rounds up to 3.
                    FrameCase{QRect(0, 0, 100, 21), QSize(16, 16), QRect(3, 3, 16, 16)},
                    // A taller icon than the cell: -3 / 2 rounds up to -1.
                    FrameCase{QRect(0, 10, 100, 13), QSize(16, 16), QRect(3, 9, 16, 16)},
                    FrameCase{QRect(0, 0, 100, 20), QSize(), QRect()}));

TEST(ImageAndTextCell, TextKeepsThreeFromTheLeftWithoutAnImage) {
    // The strip on the left is 3 wide without an icon: 10 + 3 = 13 and 100 - 3 = 97. With the icon
    // it is 19, which gives 29 and 81. The right edge stays where it was.
    EXPECT_EQ(ImageAndTextCell::textFrameForCellFrame(QRect(10, 0, 100, 20), QSize()),
              QRect(13, 0, 97, 20));
    EXPECT_EQ(ImageAndTextCell::textFrameForCellFrame(QRect(10, 0, 100, 20), QSize(16, 16)),
              QRect(29, 0, 81, 20));
}

TEST(ImageAndTextCell, EditorTakesTheRestOfTheCellAndTheWidthGrowsByTheStrip) {
    QStandardItemModel model(1, 1);
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    model.setItem(0, 0, new QStandardItem(QIcon(icon), QStringLiteral("text")));
    QTableView view;
    ImageAndTextCell cell;
    view.setItemDelegate(&cell);
    view.setModel(&model);
    view.resize(300, 200);
    view.show();

    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.decorationSize = QSize(16, 16);
    option.rect = view.visualRect(model.index(0, 0));
    // Has no parent, so its geometry is kept in the same coordinates as the option's rectangle and
    // can be compared directly.
    QLineEdit editor;
    cell.updateEditorGeometry(&editor, option, model.index(0, 0));
    EXPECT_EQ(editor.geometry().left(), option.rect.left() + 16 + 3);
    EXPECT_EQ(editor.geometry().right(), option.rect.right());

    // Without an icon, only the 3 pixels of the strip are added to the width.
    model.setItem(0, 0, new QStandardItem(QStringLiteral("text")));
    // Serves as the measure: the difference of 3 holds whatever font or style the machine uses.
    QStyledItemDelegate plain;
    EXPECT_EQ(cell.sizeHint(option, model.index(0, 0)).width(),
              plain.sizeHint(option, model.index(0, 0)).width() + 3);
}

TEST(ButtonMultiLineCell, TitleIsCentredOverTheButtonInTwelvePoints) {
    ButtonMultiLineCell button(QStringLiteral("one\ntwo"));
    button.resize(200, 80);
    // Left unfilled, since this test looks at the returned rectangles and not at the pixels.
    QImage canvas(200, 80, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    const QRect twoLines = ButtonMultiLineCell::drawTitle(&painter, button.text(), &button);
    const QRect oneLine = ButtonMultiLineCell::drawTitle(&painter, QStringLiteral("one"), &button);
    // The returned rectangle starts at 0, 0 even for a centred title: it gives the size of the
    // text, not its place on the button.
    EXPECT_EQ(twoLines.topLeft(), QPoint(0, 0));
    EXPECT_GT(twoLines.height(), oneLine.height()) << "a line break makes a second line";
    EXPECT_EQ(ButtonMultiLineCell::titleFont().pointSizeF(), 12.0);
    // The widget may be null, and the result still starts at the origin.
    EXPECT_EQ(ButtonMultiLineCell::drawTitle(&painter, QStringLiteral("x"), nullptr).topLeft(),
              QPoint(0, 0));
    EXPECT_GE(button.sizeHint().height(), twoLines.height());
}

TEST(ButtonMultiLineCell, TitleDrawsTheSamePixelsAsDrawingItsText) {
    // The title is laid out once and drawn from its layout; it must look as drawn text does.
    for (const QString& title : {QStringLiteral("Verify UKey PIN"),
                                 QStringLiteral("通信修复\nRepair Key Communication")}) {
        // Odd and even widths are used because centring in an odd width leaves half a pixel, where
        // two ways of drawing could round differently.
        for (const int width : {209, 226, 301}) {
            ButtonMultiLineCell button(title);
            button.resize(width, 46);
            QImage drawn(button.size(), QImage::Format_ARGB32);
            QImage expected(button.size(), QImage::Format_ARGB32);
            drawn.fill(Qt::white);
            expected.fill(Qt::white);
            QPainter painter(&drawn);
            const QRect bounds = ButtonMultiLineCell::drawTitle(&painter, title, &button);
            // Painting has to be finished before the image is compared.
            painter.end();
            QPainter reference(&expected);
            reference.setFont(ButtonMultiLineCell::titleFont());
            // The returned height places the reference: a text of height h starts at (46 - h) / 2,
            // rounded down, and is centred from side to side in the full width.
            reference.drawText(QRect(0, (46 - bounds.height()) / 2, width, bounds.height()),
                               Qt::AlignHCenter | Qt::AlignTop, title);
            reference.end();
            // Both images have the same size and white ground, so a difference can only come from
            // the title.
            EXPECT_EQ(drawn, expected) << title.toStdString() << " at " << width;
        }
    }
}

TEST(MyOutlineView, DragsOutOfTheToolOnlyCopy) {
    // Outside the tool the mask must be exactly Copy, so a drop elsewhere cannot take the item
    // away. Inside, Move must be among the actions and others may be there too.
    EXPECT_EQ(MyOutlineView::draggingSourceOperationMaskForLocal(false),
              Qt::DropActions(Qt::CopyAction));
    EXPECT_TRUE(MyOutlineView::draggingSourceOperationMaskForLocal(true).testFlag(Qt::MoveAction));
}

}  // namespace
