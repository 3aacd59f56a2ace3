// The user PIN's tries left as the window shows them: the count where the token service
// knows it, else what the token's flags say ("few tries left", "last try", "blocked"),
// never a made-up number.
#pragma once

#include <QString>
#include <cstdint>

class PinTriesText {
public:
    PinTriesText() = delete;

    // tries as the token information record holds them.
    static QString of(uint8_t tries, const QString& lang);
    // The state line of a PIN that is set and not blocked, where the count is not known.
    static QString stateLine(uint8_t tries, const QString& lang);
    static bool countKnown();
    // The flags' marks hold no count: only few (or one) left.
    static bool isFew(uint8_t tries);
};
