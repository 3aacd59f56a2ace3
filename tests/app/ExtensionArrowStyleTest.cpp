// The menu bar's overflow arrow comes from Qt's common images read as PNG, and looks as the
// base style's own; a style with an arrow of its own keeps it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCommonStyle>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>

#include "app/ExtensionArrowStyle.h"

namespace {

QImage imageOf(const QIcon& icon, int size) {
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

class RedArrowStyle : public QCommonStyle {
public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (standardIcon != SP_ToolBarHorizontalExtensionButton) {
            return QCommonStyle::standardIcon(standardIcon, option, widget);
        }
        QPixmap red(16, 16);
        red.fill(Qt::red);
        return QIcon(red);
    }
};

class ExtensionArrowStyleTest : public testing::Test {
protected:
    // The delegate's tests may have wrapped the style already.
    void SetUp() override {
        const QStyle* style = QApplication::style();
        if (const auto* proxy = qobject_cast<const QProxyStyle*>(style)) {
            style = proxy->baseStyle();
        }
        m_styleName = style->name();
    }
    // The other tests of the program see the style they started with.
    void TearDown() override {
        QApplication::setStyle(QStyleFactory::create(m_styleName));
        ExtensionArrowStyle::install();
    }

    QString m_styleName;
};

TEST_F(ExtensionArrowStyleTest, WrapsTheApplicationsStyleOnce) {
    ExtensionArrowStyle::install();
    ExtensionArrowStyle::install();
    auto* style = qobject_cast<ExtensionArrowStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(qobject_cast<ExtensionArrowStyle*>(style->baseStyle()), nullptr);
    EXPECT_EQ(style->baseStyle()->name(), m_styleName);
}

TEST_F(ExtensionArrowStyleTest, ArrowLooksAsTheBaseStylesInBothDirections) {
    for (const char* name : {"fusion", "windows"}) {
        QApplication::setStyle(QStyleFactory::create(QLatin1String(name)));
        ExtensionArrowStyle::install();
        const std::unique_ptr<QStyle> plain(QStyleFactory::create(QLatin1String(name)));
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QStyleOption option;
            option.direction = direction;
            const QIcon arrow = QApplication::style()->standardIcon(
                QStyle::SP_ToolBarHorizontalExtensionButton, &option);
            const QIcon own =
                plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option);
            // At the sizes shipped and between them.
            for (const int size : {8, 16, 24, 32, 64}) {
                EXPECT_EQ(imageOf(arrow, size), imageOf(own, size))
                    << name << ", direction " << direction << ", size " << size;
            }
        }
    }
}

TEST_F(ExtensionArrowStyleTest, StyleWithAnArrowOfItsOwnKeepsIt) {
    QApplication::setStyle(new RedArrowStyle);
    ExtensionArrowStyle::install();
    const QImage arrow = imageOf(
        QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), 16);
    EXPECT_EQ(arrow.pixelColor(8, 8), QColor(Qt::red));
}

}  // namespace
