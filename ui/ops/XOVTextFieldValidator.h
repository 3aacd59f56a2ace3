// Makes a line edit keep to an XOVTextFieldFormatter while the user types, pastes, deletes,
// replaces a selection or commits an input method's composition. The formatter needs the
// selection from before the edit, which the line edit has already dropped when it asks its
// validator, so the validator follows the field's text and selection between edits.
// An input method's composition is not part of the text until it is committed; only the
// committed text is limited.
#pragma once

#include <QValidator>

#include "ui/ops/XOVTextFieldFormatter.h"

class QLineEdit;

class XOVTextFieldValidator : public QValidator {
    Q_OBJECT

public:
    // Becomes field's validator and belongs to it.
    XOVTextFieldValidator(const XOVTextFieldFormatter& formatter, QLineEdit* field);

    // Puts text into the field as it is, also beyond the limits: a current value is shown
    // in full and only edits are limited.
    void showText(const QString& text);

    State validate(QString& input, int& pos) const override;
    // True when the last edit was refused for a control character.
    bool refusedControlCharacter() const { return m_refusedControl; }
    // True when the last edit was cut or refused to keep within the limits. Read when the
    // field's text changes, before the validator takes the new text as the one to follow.
    bool keptToTheLimits() const { return m_keptToLimits; }

private:
    void rememberField();
    void rememberSelection();

    XOVTextFieldFormatter m_formatter;
    QLineEdit* m_field;
    QString m_textBefore;
    int m_selectionStartBefore = 0;
    // Of the edit under way: the field may ask again about the text it took.
    mutable bool m_refusedControl = false;
    mutable bool m_keptToLimits = false;
};
