// The application's style, with the menu bar's overflow arrow read from Qt's own images as
// PNG. Adding an image file to an icon makes Qt ask every image plugin whether it reads the
// file, and so load them all (see PngResource). The menu bar adds its arrow when it is made,
// before the window can be shown; the plugins load later, when the first paint reads
// Fusion's group box frame. Styles that draw an arrow of their own keep it.
#pragma once

#include <QIcon>
#include <QProxyStyle>

class ExtensionArrowStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Wraps the application's current style, unless it is wrapped already.
    static void install();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                       const QWidget* widget) const override;

private:
    explicit ExtensionArrowStyle(QStyle* base);

    // Whether the base style shows Qt's common images for the arrow.
    const bool m_commonArrow;
    // Left to right and right to left, read when first asked for.
    mutable QIcon m_arrows[2];
};
