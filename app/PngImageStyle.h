// The application's style, with the images of Qt's own that the window shows at start read as
// PNG: the menu bar's overflow arrow and Fusion's group box frame. Reading an image file with
// its format detected makes Qt ask every image plugin whether it reads the file, and so load
// them all, the SVG and JPEG libraries with them (see PngResource): the menu bar adds its
// arrow when it is made, before the window can be shown, and the first paint draws the key
// operations' group box. Styles that draw an arrow or a frame of their own keep theirs.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QProxyStyle>

class PngImageStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Wraps the application's current style, unless it is wrapped already.
    static void install();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                       const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

private:
    explicit PngImageStyle(QStyle* base);

    // Null when Qt no longer ships it.
    const QPixmap& groupBoxFrame() const;
    void drawGroupBoxFrame(const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const;

    // Whether the base style shows Qt's common images for the arrow.
    const bool m_commonArrow;
    // Left to right and right to left, read when first asked for.
    mutable QIcon m_arrows[2];
    // Whether the base style is Fusion, which draws a group box's frame from an image.
    const bool m_fusionFrame;
    // That image, read when first drawn.
    mutable bool m_groupBoxFrameRead = false;
    mutable QPixmap m_groupBoxFrame;
};
