// A tab widget that lays its tab bar and page out again on a layout request only when what
// their places follow has changed. QTabWidget repaints all of itself on every layout request,
// and any text changed on a page sends one up: enabling a button beside a label whose text
// changes would repaint the whole tab widget, pages and tab bar.
#pragma once

#include <QSize>
#include <QTabWidget>

class SteadyTabWidget : public QTabWidget {
    Q_OBJECT

public:
    using QTabWidget::QTabWidget;

protected:
    bool event(QEvent* event) override;

private:
    // What the style places the tab bar, the page and the corner widgets by.
    struct Placement {
        QSize size;
        QSize tabBar;
        QSize leftCorner;
        QSize rightCorner;
        bool operator==(const Placement&) const = default;
    };
    Placement placement() const;

    Placement m_laidOutFor;
};
