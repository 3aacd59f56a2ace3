// How the dialogs name a key to its holder: its label and its serial number, in the
// dialog's language.
#pragma once

#include <QString>

class CMivraTokenInfo;

class KeyDescription {
public:
    static QString of(const CMivraTokenInfo& info, const QString& lang);
};
