// The language framework: every visible text by key and language id, and the stored
// current language. The tool and the language library share this header.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Marks a text key that travels as a value before it is looked up (a title key handed to an
// alert, a key in a table). Keys are literals either here or as the first argument of
// localizedStringForKey, so the key check of the tests finds every one of them.
#define XOV_KEY(key) (key)

class XOVLocalized {
public:
    XOVLocalized() = delete;

    // The value stored under key ("langId"); without one, the language of the system locale:
    // "2052" for Chinese, "1033" for anything else.
    static QString GetLanguage(const QString& key);
    // Stores value under key in the user's own settings (isUserDomain) or the system's.
    static void SetValue(const QString& value, const QString& key, bool isUserDomain);
    // "LanguageId" or "LanguageName": the same languages in the same order; else empty.
    static QStringList languages(const QString& which);
    // The numeric language code handed to the PIN pad; 0 for an id that is not a number.
    static uint32_t queryLangId(const QString& langId);
    // The text of key in lang (an unknown lang reads the "1033" texts). A key without a text
    // comes back as itself and is reported once to the trace. Format texts take %1, %2.
    static QString localizedStringForKey(const QString& key, const QString& lang);
};
