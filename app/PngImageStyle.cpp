#include "app/PngImageStyle.h"

#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QStyleOption>

#include <qdrawutil.h>

#include <algorithm>

#include "app/PngResource.h"

namespace {

// The styles that show Qt's common arrow, and the sizes Qt ships its images at.
const QString kCommonArrowStyles[] = {QStringLiteral("fusion"), QStringLiteral("windows")};
constexpr int kArrowSizes[] = {8, 16, 32};
// Fusion's group box frame: its distance from the top, and the border of its image.
constexpr int kFusionGroupBoxTopMargin = 3;
constexpr int kFusionFrameBorder = 6;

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

PngImageStyle::PngImageStyle(QStyle* base)
    : QProxyStyle(base),
      m_commonArrow(showsCommonArrow(base)),
      m_fusionFrame(base->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {}

void PngImageStyle::install() {
    if (qobject_cast<PngImageStyle*>(QApplication::style()) == nullptr) {
        // The proxy takes the current style over, so the application does not delete it.
        QApplication::setStyle(new PngImageStyle(QApplication::style()));
    }
}

QIcon PngImageStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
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

void PngImageStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    // Without the image (Qt no longer ships it) Fusion draws what it does instead.
    if (element == PE_FrameGroupBox && m_fusionFrame && !groupBoxFrame().isNull()) {
        drawGroupBoxFrame(option, painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

const QPixmap& PngImageStyle::groupBoxFrame() const {
    if (!m_groupBoxFrameRead) {
        m_groupBoxFrameRead = true;
        m_groupBoxFrame = QPixmap::fromImage(PngResource::read(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png")));
    }
    return m_groupBoxFrame;
}

void PngImageStyle::drawGroupBoxFrame(const QStyleOption* option, QPainter* painter,
                                      const QWidget* widget) const {
    // Fusion's frame starts below the title, or close to the top without one.
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    const bool untitled = box != nullptr && !box->isCheckable() && box->title().isEmpty();
    const int titleHeight =
        untitled ? 0
                 : std::max(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height());
    const QMargins border(kFusionFrameBorder, kFusionFrameBorder, kFusionFrameBorder,
                          kFusionFrameBorder);
    qDrawBorderPixmap(painter,
                      option->rect.adjusted(0, titleHeight + kFusionGroupBoxTopMargin, 0, 0),
                      border, groupBoxFrame());
}
