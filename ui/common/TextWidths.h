// The widths of texts in a font, kept: measuring a text shapes it, and the key box measures
// its names again after every change of its rows. GUI thread only.
#pragma once

#include <QFont>
#include <QHash>
#include <QString>

class TextWidths {
public:
    // The advance of text in font, as QFontMetrics gives it.
    int of(const QFont& font, const QString& text);

private:
    // The widths are for this font; another font starts them afresh.
    QFont m_measuredIn;
    QHash<QString, int> m_widths;
};
