/*
 * Picks a text colour by measuring instead of asking for the theme: each kind has a dark and a
 * light shade, and the one with the higher contrast on the given background wins. The contrast
 * comes from the relative luminance of both colours.
 */
#include "ui/common/MarkColors.h"

#include <algorithm>
#include <cmath>

namespace {

struct Shades {
    QColor onLight;
    QColor onDark;
};

// Each shade has a contrast of at least 4.5:1 on white or black and on the usual light or
// dark theme backgrounds.
Shades ShadesOf(MarkColors::Kind kind) {
    switch (kind) {
        case MarkColors::Kind::Error:
            return {QColor(0xb0, 0x00, 0x20), QColor(0xff, 0x8a, 0x80)};
        case MarkColors::Kind::Warning:
            return {QColor(0x8a, 0x45, 0x00), QColor(0xff, 0xcc, 0x80)};
        case MarkColors::Kind::Good:
            break;
    }
    return {QColor(0x1b, 0x5e, 0x20), QColor(0xa5, 0xd6, 0xa7)};
}

double Luminance(const QColor& color) {
    const auto linear = [](double channel) {
        // Undoes the sRGB gamma, since the weights below hold for linear light only.
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

}  // namespace

double MarkColors::contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The order of a and b does not matter: black and white give (1 + 0.05) / (0 + 0.05) = 21,
    // equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor MarkColors::forBackground(Kind kind, const QColor& background) {
    const Shades shades = ShadesOf(kind);
    // Error on white: about 7.3 for the dark red against 2.3 for the light one, so the dark one. A
    // tie also takes the dark shade.
    return contrast(shades.onLight, background) >= contrast(shades.onDark, background)
               ? shades.onLight
               : shades.onDark;
}

QPalette MarkColors::marked(Kind kind, QPalette palette) {
    palette.setColor(QPalette::WindowText, forBackground(kind, palette.color(QPalette::Window)));
    return palette;
}
