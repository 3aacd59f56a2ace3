#include "ui/common/AlertWidth.h"

#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace {

// Wider than this a line is hard to read; it wraps instead.
constexpr int kScreenShareNumerator = 3;
constexpr int kScreenShareDenominator = 5;

int widestLine(const QLabel& label) {
    int widest = 0;
    for (const QString& line : label.text().split(QLatin1Char('\n'))) {
        widest = std::max(widest, label.fontMetrics().horizontalAdvance(line));
    }
    // Room for the label's own margins and the rounding of text widths.
    return widest + 2 * label.margin() + label.fontMetrics().averageCharWidth();
}

}  // namespace

void AlertWidth::fitLines(QMessageBox& box) {
    const QScreen* screen = box.screen();
    const int limit = screen != nullptr ? screen->availableGeometry().width() *
                                              kScreenShareNumerator / kScreenShareDenominator
                                        : 0;
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->pixmap().isNull()) {
            continue;
        }
        const int wanted = widestLine(*label);
        label->setMinimumWidth(limit > 0 ? std::min(wanted, limit) : wanted);
    }
}
