// Qt's own texts (standard buttons, the file dialog, tab scroll buttons) in the tool's
// language, from the translations installed with Qt.
#pragma once

#include <QString>

class QtOwnTexts {
public:
    QtOwnTexts() = delete;

    // Switches Qt's texts to lang ("2052", "1033"). Every window is told of the change
    // (QEvent::LanguageChange), also when Qt has no translation for the language.
    static void use(const QString& lang);
    // The locale name of Qt's translations for lang; empty for English, Qt's own.
    static QString localeName(const QString& lang);
};
