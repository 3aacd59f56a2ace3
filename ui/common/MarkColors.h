// Text colours for marks (validity, PIN warnings) that stay readable on the background they
// are drawn on: a dark shade on a light theme, a light shade on a dark one.
#pragma once

#include <QColor>

class MarkColors {
public:
    enum class Kind { Error, Warning, Good };

    MarkColors() = delete;

    // The shade of kind that reads best on background.
    static QColor forBackground(Kind kind, const QColor& background);
    // The contrast ratio of two colours (1 to 21), by relative luminance.
    static double contrast(const QColor& a, const QColor& b);
};
