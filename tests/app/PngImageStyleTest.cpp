// The menu bar's overflow arrow and Fusion's group box frame come from Qt's common images read
// as PNG, and look as the base style's own; a style with an arrow of its own keeps it.
#include <link.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCommonStyle>
#include <QGroupBox>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

#include "app/PngImageStyle.h"

namespace {

QImage imageOf(const QIcon& icon, int size) {
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A group box with a button in it, as style draws it.
QImage groupBoxImage(QStyle* style, const QString& title, bool checkable) {
    QGroupBox box(title);
    box.setCheckable(checkable);
    auto* button = new QPushButton(QStringLiteral("Button"));
    (new QVBoxLayout(&box))->addWidget(button);
    if (style != nullptr) {
        box.setStyle(style);
        button->setStyle(style);
    }
    box.resize(240, 120);
    return box.grab().toImage();
}

bool imagePluginLoaded() {
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) {
                   return std::strstr(info->dlpi_name, "/imageformats/") != nullptr ? 1 : 0;
               },
               nullptr) != 0;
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

class PngImageStyleTest : public testing::Test {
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
        PngImageStyle::install();
    }

    QString m_styleName;
};

TEST_F(PngImageStyleTest, WrapsTheApplicationsStyleOnce) {
    PngImageStyle::install();
    PngImageStyle::install();
    auto* style = qobject_cast<PngImageStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(qobject_cast<PngImageStyle*>(style->baseStyle()), nullptr);
    EXPECT_EQ(style->baseStyle()->name(), m_styleName);
}

TEST_F(PngImageStyleTest, ArrowLooksAsTheBaseStylesInBothDirections) {
    for (const char* name : {"fusion", "windows"}) {
        QApplication::setStyle(QStyleFactory::create(QLatin1String(name)));
        PngImageStyle::install();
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

// Titled or not, checkable or not: Fusion leaves room for the title differently.
const struct GroupBoxCase {
    const char* title;
    bool checkable;
} kGroupBoxes[] = {{"UKey Operations", false}, {"", false}, {"Checked", true}, {"", true}};

TEST_F(PngImageStyleTest, GroupBoxLooksAsFusionsOwn) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    PngImageStyle::install();
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    for (const auto& [title, checkable] : kGroupBoxes) {
        EXPECT_EQ(groupBoxImage(nullptr, QLatin1String(title), checkable),
                  groupBoxImage(fusion.get(), QLatin1String(title), checkable))
            << "title '" << title << "', checkable " << checkable;
    }
}

// The window's first paint draws one; the plugins would bring the SVG and JPEG libraries.
TEST_F(PngImageStyleTest, GroupBoxLoadsNoImagePlugin) {
    if (imagePluginLoaded()) {
        GTEST_SKIP() << "an earlier test of this process loaded the image plugins";
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    PngImageStyle::install();
    for (const auto& [title, checkable] : kGroupBoxes) {
        groupBoxImage(nullptr, QLatin1String(title), checkable);
    }
    EXPECT_FALSE(imagePluginLoaded());
}

TEST_F(PngImageStyleTest, StyleWithAnArrowOfItsOwnKeepsIt) {
    QApplication::setStyle(new RedArrowStyle);
    PngImageStyle::install();
    const QImage arrow = imageOf(
        QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), 16);
    EXPECT_EQ(arrow.pixelColor(8, 8), QColor(Qt::red));
}

}  // namespace
