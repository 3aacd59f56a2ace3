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
    using Look = CMivraPinpad::Look;

    PadMessage(const QString& lang, const char* titleKey);

    // The text of one key.
    void show(const char* textKey, Look look = Look::Notice);
    // The texts of two keys joined; an outcome of "STR_ID_FAIL" has the failure look.
    void show(const char* firstKey, const char* secondKey, Join join);
    // That the key's PIN is blocked, and where to unblock it: here with the officer PIN when
    // the key (config: its token information) has one that is not blocked, else at the bank.
    void showPinBlocked(const _S_DEV_CONFIG& config);
    // When result says the PIN was wrong, tells so with the tries left (or that the PIN is now
    // blocked) and answers true.
    bool showWrongPin(uint32_t result);
    // When result says the token answered a deletion and kept the object, tells so after the
    // operation's name (firstKey) and answers true.
    bool showKept(uint32_t result, const char* firstKey, Join join);
    // A text made by the caller, under another title.
    void showText(const QString& title, const QString& text, Look look = Look::Notice);

    const QString& lang() const { return m_lang; }
    const QString& title() const { return m_title; }
    QString text(const char* key) const;

private:
    CMivraPinpad m_library;
    QString m_lang;
    QString m_title;
};
