// Text colours for marks (validity, PIN warnings) that stay readable on the background they
// are drawn on: a dark shade on a light theme, a light shade on a dark one.
#pragma once

#include <QColor>
#include <QPalette>

class MarkColors {
public:
    enum class Kind { Error, Warning, Good };

    MarkColors() = delete;

    // The shade of kind that reads best on background.
    static QColor forBackground(Kind kind, const QColor& background);
    // palette with its text in the shade of kind that reads on the palette's own window
    // colour: a palette rather than a style sheet keeps the theme's look, dark or light.
    static QPalette marked(Kind kind, QPalette palette);
    // The contrast ratio of two colours (1 to 21), by relative luminance.
    static double contrast(const QColor& a, const QColor& b);
};
