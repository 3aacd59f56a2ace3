// The message boxes of a key operation, shown by the PIN pad library: the operation opens
// the library once for them and closes it when it ends. Without the library (or its
// Pinpad_ShowDialog) nothing is shown and the operation goes on.
#pragma once

#include <QString>

#include <cstdint>

#include "token/CMivraPinpad.h"

class PadMessage {
public:
    // How two texts are joined: with a blank ("%@ %@") or without ("%@%@").
    enum class Join { Blank, Tight };

    PadMessage(const QString& lang, const char* titleKey);

    // The text of one key; `blocked` gives it the warning look of a blocked PIN.
    void show(const char* textKey, bool blocked = false);
    // The texts of two keys joined.
    void show(const char* firstKey, const char* secondKey, Join join);
    // When result says the PIN was wrong, tells so with the tries left (or that the PIN is now
    // blocked) and answers true.
    bool showWrongPin(uint32_t result);
    // A text made by the caller, under another title.
    void showText(const QString& title, const QString& text, bool blocked = false);

    const QString& lang() const { return m_lang; }
    QString text(const char* key) const;

private:
    CMivraPinpad m_library;
    QString m_lang;
    QString m_title;
};
