/*
 * Judges a proposed edit of a text field by the characters it inserts and by two limits, UTF-16
 * length and UTF-8 size. Control characters are looked for first, then the limits, and only then
 * is the inserted part shortened from its end.
 */
#include "ui/ops/XOVTextFieldFormatter.h"

#include <algorithm>

namespace {

// UTF-8 bytes of one code unit; a surrogate pair's halves make its 4 bytes together.
qsizetype utf8Size(QChar unit) {
    // By example: "A" takes 1 byte, "é" 2 and "€" 3.
    const char16_t value = unit.unicode();
    if (value < 0x80) {
        return 1;
    }
    if (value < 0x800 || unit.isSurrogate()) {
        return 2;
    }
    return 3;
}

qsizetype utf8Size(const QString& text) {
    qsizetype size = 0;
    for (const QChar unit : text) {
        size += utf8Size(unit);
    }
    return size;
}

// True when position lies between the two halves of a surrogate pair.
bool splitsPair(const QString& text, qsizetype position) {
    return position > 0 && position < text.size() && text[position].isLowSurrogate() &&
           text[position - 1].isHighSurrogate();
}

}  // namespace

bool XOVTextFieldFormatter::holdsControlCharacter(QStringView text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar unit) { return unit.category() == QChar::Other_Control; });
}

XOVTextFieldFormatter::PartialString XOVTextFieldFormatter::isPartialStringValid(
    const QString& proposed, qsizetype caret, qsizetype originalSelectionStart) const {
    const qsizetype selectionStart = std::max<qsizetype>(originalSelectionStart, 0);
    // Only the inserted range is searched, so a control character already in the field does not
    // block later edits. The bounds also keep the slice inside the text.
    if (caret > selectionStart && caret <= proposed.size() &&
        holdsControlCharacter(
            QStringView(proposed).sliced(selectionStart, caret - selectionStart))) {
        return {Verdict::Refused, {}, 0};
    }
    const qsizetype length = proposed.size();
    const qsizetype size = utf8Size(proposed);
    if (size <= m_maxSize && length <= m_maxLength) {
        return {Verdict::Accepted, proposed, caret};
    }
    const qsizetype e = caret;
    // Nothing was inserted before the caret, or the caret lies outside the text, so there is
    // nothing that may be cut.
    if (e <= 0 || e > length || e - 1 < selectionStart) {
        return {Verdict::Rejected, {}, 0};
    }
    qsizetype cutSize = 0;
    for (qsizetype n = 1;; ++n) {
        const qsizetype cutStart = e - n;
        cutSize += utf8Size(proposed[cutStart]);
        if (!splitsPair(proposed, cutStart) && size - cutSize <= m_maxSize &&
            length - n <= m_maxLength) {
            // With a size limit of 7, inserting "€€" into "abcd" after "ab" proposes 10 bytes with
            // the caret at 4. Cutting one "€" leaves 7, giving "ab€cd" with the caret at 3.
            return {Verdict::Shortened, proposed.left(cutStart) + proposed.mid(e), cutStart};
        }
        // The whole insertion has been tried and the rest is still too long or cut inside a pair.
        if (cutStart - 1 < selectionStart) {
            return {Verdict::Rejected, {}, 0};
        }
    }
}
