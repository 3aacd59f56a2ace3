// The input limit of a text field: at most maximumLength characters (UTF-16 code units) and
// maximumSize bytes of UTF-8. An edit that goes beyond a limit keeps as much of the inserted
// text as fits and drops its tail; text outside the inserted part is never cut, and a
// surrogate pair is never cut in half. An edit that inserts a control character (tab, line
// break and the like) is refused whole: the key would refuse the text.
#pragma once

#include <QString>

#include <climits>

class XOVTextFieldFormatter {
public:
    enum class Verdict {
        Accepted,   // the edit stands as proposed
        Rejected,   // the field keeps its text from before the edit
        Shortened,  // the field takes `text` with the caret at `caret`
        Refused,    // as Rejected, because the inserted text holds a control character
    };
    struct PartialString {
        Verdict verdict;
        QString text;
        qsizetype caret = 0;
    };

    void setMaximumLength(int maximumLength) { m_maxLength = maximumLength; }
    int maximumLength() const { return m_maxLength; }
    void setMaximumSize(int maximumSize) { m_maxSize = maximumSize; }
    int maximumSize() const { return m_maxSize; }

    // `proposed` is the text after the edit and `caret` the caret after it (the end of what
    // was inserted); `originalSelectionStart` is where the selection (or the caret) was
    // before the edit.
    PartialString isPartialStringValid(const QString& proposed, qsizetype caret,
                                       qsizetype originalSelectionStart) const;

    // True when text holds a character that the field refuses.
    static bool holdsControlCharacter(QStringView text);

private:
    int m_maxLength = INT_MAX;
    int m_maxSize = 0;
};
