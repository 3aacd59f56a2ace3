// What an operation tells the holder when the key it works on leaves before it ends: a
// dialog that closed by itself, or a PIN pad, warning or label dialog answered after the key
// was pulled or swapped, must not end without a word or with a bare "failed".
#pragma once

#include <QString>

#include "token/ChosenKey.h"

class CMivraTokenItem;
class PadMessage;

class KeyLeftNotice {
public:
    // The key as chosen (config: its token information then), named in the operation's
    // language.
    KeyLeftNotice(uint32_t slotID, const _S_DEV_CONFIG& config, const QString& lang);
    KeyLeftNotice(const CMivraTokenItem& key, const QString& lang);

    const ChosenKey& key() const { return m_key; }
    // When the slot no longer holds the key, says so in a message and answers true;
    // `nothingChanged` adds that the operation left the key as it was.
    bool tellIfGone(PadMessage& message, bool nothingChanged = true) const;
    // The same in a message of its own under the text of titleKey, after a dialog that
    // closed without OK.
    bool tellIfGone(const char* titleKey) const;

private:
    ChosenKey m_key;
    QString m_lang;
    QString m_name;
};
