// Screen-reader texts of controls, from the text table in the current language: a name for
// controls without text of their own (their caption or button text names the others) and a
// description of what each control does or shows.
#pragma once

#include <QString>

#include <initializer_list>

class QWidget;

struct AccessibleText {
    QWidget* control;
    const char* nameKey;  // null: the control's own text or its caption names it
    const char* descriptionKey;
};

void ApplyAccessibleTexts(std::initializer_list<AccessibleText> texts, const QString& lang);
