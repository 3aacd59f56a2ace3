/*
 * Turns the stored tries value of a user PIN into localized text, or into a plain number when the
 * token service supports counting. The of method asks countKnown first and reads the value as a
 * mark only when there is no count; stateLine and isFew do not ask.
 */
#include "ui/common/PinTriesText.h"

#include "contract/XOVLocalized.h"
#include "token/ITokenService.h"
#include "ui/common/TokenWords.h"

namespace {

QString text(const char* key, const QString& lang) {
    return TokenWords::localizedStringForKey(QLatin1String(key), lang);
}

}  // namespace

bool PinTriesText::countKnown() {
    return ITokenService::Current().Supports(ITokenService::Feature::PinTriesCount);
}

// Answers false for 0, so a blocked PIN does not pass as one with few tries left.
bool PinTriesText::isFew(uint8_t tries) {
    return tries == 1 || tries == ITokenService::kTriesFew;
}

QString PinTriesText::of(uint8_t tries, const QString& lang) {
    if (countKnown()) {
        return QString::number(tries);
    }
    switch (tries) {
        case 0:
            return text(XOV_KEY("PinTries_Blocked"), lang);
        case 1:
            return text(XOV_KEY("PinTries_Last"), lang);
        case ITokenService::kTriesFew:
            return text(XOV_KEY("PinTries_Few"), lang);
        default:
            return text(XOV_KEY("PinTries_NotReported"), lang);
    }
}

// A value of 0 would fall to the default and read as a PIN that is set, so callers sort out a
// blocked PIN first.
QString PinTriesText::stateLine(uint8_t tries, const QString& lang) {
    switch (tries) {
        case 1:
            return text(XOV_KEY("PinState_LastTry"), lang);
        case ITokenService::kTriesFew:
            return text(XOV_KEY("PinState_FewTries"), lang);
        default:
            return text(XOV_KEY("PinState_Set"), lang);
    }
}
