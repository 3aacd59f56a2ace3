#include "ui/ops/XOVTextFieldValidator.h"

#include <QLineEdit>

XOVTextFieldValidator::XOVTextFieldValidator(const XOVTextFieldFormatter& formatter,
                                             QLineEdit* field)
    : QValidator(field), m_formatter(formatter), m_field(field) {
    // The line edit signals a changed text after it asked the validator, so between edits
    // these hold the state from before the next one.
    connect(field, &QLineEdit::textChanged, this, &XOVTextFieldValidator::rememberField);
    connect(field, &QLineEdit::selectionChanged, this, &XOVTextFieldValidator::rememberSelection);
    connect(field, &QLineEdit::cursorPositionChanged, this,
            &XOVTextFieldValidator::rememberSelection);
    rememberField();
    field->setValidator(this);
}

void XOVTextFieldValidator::showText(const QString& text) {
    m_field->setValidator(nullptr);
    m_field->setText(text);
    m_field->setValidator(this);
    rememberField();
}

QValidator::State XOVTextFieldValidator::validate(QString& input, int& pos) const {
    // The field also asks about its unchanged text (Return, focus changes).
    if (input == m_textBefore) {
        return Acceptable;
    }
    const XOVTextFieldFormatter::PartialString result =
        m_formatter.isPartialStringValid(input, pos, m_selectionStartBefore);
    m_refusedControl = result.verdict == XOVTextFieldFormatter::Verdict::Refused;
    m_keptToLimits = m_keptToLimits ||
                     result.verdict == XOVTextFieldFormatter::Verdict::Shortened ||
                     result.verdict == XOVTextFieldFormatter::Verdict::Rejected;
    switch (result.verdict) {
        case XOVTextFieldFormatter::Verdict::Accepted:
            return Acceptable;
        case XOVTextFieldFormatter::Verdict::Shortened:
            input = result.text;
            pos = static_cast<int>(result.caret);
            return Acceptable;
        case XOVTextFieldFormatter::Verdict::Rejected:
        case XOVTextFieldFormatter::Verdict::Refused:
            break;
    }
    return Invalid;
}

void XOVTextFieldValidator::rememberField() {
    m_keptToLimits = false;
    m_textBefore = m_field->text();
    m_selectionStartBefore =
        m_field->hasSelectedText() ? m_field->selectionStart() : m_field->cursorPosition();
}

void XOVTextFieldValidator::rememberSelection() {
    // An input method's commit moves the caret before the validator is asked; the selection
    // of an edit still under way is not the one from before it.
    if (m_field->text() == m_textBefore) {
        rememberField();
    }
}
