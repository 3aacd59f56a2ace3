#include "app/ExtensionArrowStyle.h"

#include <QApplication>
#include <QStyleOption>

#include "app/PngResource.h"

namespace {

// The styles that show Qt's common arrow, and the sizes Qt ships its images at.
const QString kCommonArrowStyles[] = {QStringLiteral("fusion"), QStringLiteral("windows")};
constexpr int kArrowSizes[] = {8, 16, 32};

bool showsCommonArrow(const QStyle* style) {
    for (const QString& name : kCommonArrowStyles) {
        if (style->name().compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Empty when Qt no longer ships one of the images, and the base style is asked instead.
QIcon commonArrow(bool rightToLeft) {
    QList<QImage> images;
    for (const int size : kArrowSizes) {
        images.append(PngResource::read(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-%1%2.png")
                .arg(rightToLeft ? QStringLiteral("rtl-") : QString())
                .arg(size)));
        if (images.last().isNull()) {
            return {};
        }
    }
    return PngResource::iconOf(images);
}

}  // namespace

ExtensionArrowStyle::ExtensionArrowStyle(QStyle* base)
    : QProxyStyle(base), m_commonArrow(showsCommonArrow(base)) {}

void ExtensionArrowStyle::install() {
    if (qobject_cast<ExtensionArrowStyle*>(QApplication::style()) == nullptr) {
        // The proxy takes the current style over, so the application does not delete it.
        QApplication::setStyle(new ExtensionArrowStyle(QApplication::style()));
    }
}

QIcon ExtensionArrowStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                        const QWidget* widget) const {
    if (standardIcon == SP_ToolBarHorizontalExtensionButton && m_commonArrow) {
        // Right to left as Qt's common style decides it.
        const bool rightToLeft = option != nullptr ? option->direction == Qt::RightToLeft
                                                   : QGuiApplication::isRightToLeft();
        QIcon& arrow = m_arrows[rightToLeft ? 1 : 0];
        if (arrow.isNull()) {
            arrow = commonArrow(rightToLeft);
        }
        if (!arrow.isNull()) {
            return arrow;
        }
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
