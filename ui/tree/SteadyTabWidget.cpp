#include "ui/tree/SteadyTabWidget.h"

#include <QEvent>
#include <QStyleOptionTabWidgetFrame>

bool SteadyTabWidget::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        const Placement now = placement();
        if (now == m_laidOutFor) {
            // The places stay; the size this widget asks for follows its page, so the
            // layout above asks again.
            updateGeometry();
            return true;
        }
        m_laidOutFor = now;
    }
    return QTabWidget::event(event);
}

SteadyTabWidget::Placement SteadyTabWidget::placement() const {
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    return {size(), option.tabBarSize, option.leftCornerWidgetSize, option.rightCornerWidgetSize};
}
