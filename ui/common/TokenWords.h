// The window's words for the token service in use. The UKey's texts speak of the UKey, its
// bank and its driver; on a token of another maker each such text has a twin that speaks of
// "the token" and of whoever issued it.
#pragma once

#include <QString>

class TokenWords {
public:
    TokenWords() = delete;

    // The text of key in lang, or of its twin while a standard token service is in use.
    static QString localizedStringForKey(const QString& key, const QString& lang);
    // The key whose text is shown for key.
    static QString keyFor(const QString& key);
};
