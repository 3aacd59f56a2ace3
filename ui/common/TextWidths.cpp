#include "ui/common/TextWidths.h"

#include <QFontMetrics>

namespace {

// Far more than the names of the keys a holder plugs in.
constexpr qsizetype kKeptWidths = 64;

}  // namespace

int TextWidths::of(const QFont& font, const QString& text) {
    // Comparing the fonts is far cheaper than their keys, which are formatted anew.
    if (font != m_measuredIn || m_widths.size() >= kKeptWidths) {
        m_measuredIn = font;
        m_widths.clear();
    }
    const auto known = m_widths.constFind(text);
    if (known != m_widths.constEnd()) {
        return *known;
    }
    const int width = QFontMetrics(font).horizontalAdvance(text);
    m_widths.insert(text, width);
    return width;
}
