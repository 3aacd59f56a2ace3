/*
 * Builds the text and the warning flag once, in the constructor, by testing the states in a fixed
 * order: PIN not used, never set, blocked, count unknown, count known. The first match decides the
 * text.
 */
#include "ui/main/PinStateLine.h"

#include "contract/Pkcs11.h"
#include "contract/XOVLocalized.h"
#include "ui/common/PinTriesText.h"
#include "ui/common/TokenWords.h"
#include "ui/main/TokenLimits.h"

namespace {

// Tries at or below this count are shown as a warning.
constexpr uint8_t kFewTries = 2;

}  // namespace

PinStateLine::PinStateLine(const _S_DEV_CONFIG& config, const QString& lang) {
    const uint8_t tries = config.userPinAttr.bRemainTries;
    const bool mustChange = (config.appInfoRW.p11Info.flags & CKF_USER_PIN_TO_BE_CHANGED) != 0;
    if (!TokenLimits(config).usesPin()) {
        m_text = TokenWords::localizedStringForKey(QStringLiteral("PinState_NotNeeded"), lang);
        return;
    }
    // Tested before the tries, so a PIN never set is not called blocked when its count is 0.
    if (config.userPinAttr.bNeverSet == 1) {
        m_text = TokenWords::localizedStringForKey(QStringLiteral("PinState_NeverSet"), lang);
    } else if (tries == 0) {
        m_text = TokenWords::localizedStringForKey(QStringLiteral("PinState_Blocked"), lang);
    } else if (!PinTriesText::countKnown()) {
        m_text = PinTriesText::stateLine(tries, lang);
        m_warning = PinTriesText::isFew(tries);
        // Returns so that the comparison with kFewTries below does not overwrite this warning.
        return;
    } else {
        m_text = TokenWords::localizedStringForKey(mustChange
                                                       ? QStringLiteral("PinState_TriesMustChange")
                                                       : QStringLiteral("PinState_Tries"),
                                                   lang)
                     .arg(tries);
    }
    // Counts 0, 1 and 2 warn, 3 does not; a PIN never set gives no warning at any count.
    m_warning = config.userPinAttr.bNeverSet != 1 && tries <= kFewTries;
}
