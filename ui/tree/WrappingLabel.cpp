#include "ui/tree/WrappingLabel.h"

#include <QEvent>

namespace {

// Far more widths than one layout pass asks for; a window being resized asks for new ones.
constexpr qsizetype kKeptHeights = 64;

}  // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
}

int WrappingLabel::heightForWidth(int width) const {
    if (text() != m_measuredText || m_heights.size() >= kKeptHeights) {
        m_measuredText = text();
        m_heights.clear();
    }
    const auto known = m_heights.constFind(width);
    if (known != m_heights.constEnd()) {
        return *known;
    }
    const int height = QLabel::heightForWidth(width);
    m_heights.insert(width, height);
    return height;
}

void WrappingLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ContentsRectChange:
        case QEvent::LayoutDirectionChange:
            m_heights.clear();
            break;
        default:
            break;
    }
    QLabel::changeEvent(event);
}
