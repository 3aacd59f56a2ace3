/*
 * Shows short messages through the PIN pad library in one language. Callers pass text keys, which
 * text() looks up, or finished texts, and showText() is where they all reach the library.
 * showWrongPin() and showKept() answer false without showing anything when the code is not theirs,
 * so a caller can go on to another message.
 */
#include "ui/common/PadMessage.h"

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenItem.h"
#include "token/ITokenService.h"
#include "ui/common/TokenWords.h"

// The title is looked up through m_lang, so m_lang has to be declared before m_title in the class.
PadMessage::PadMessage(const QString& lang, const char* titleKey)
    : m_lang(lang), m_title(text(titleKey)) {}

QString PadMessage::text(const char* key) const {
    return TokenWords::localizedStringForKey(QLatin1String(key), m_lang);
}

void PadMessage::show(const char* textKey, Look look) {
    showText(m_title, text(textKey), look);
}

void PadMessage::show(const char* firstKey, const char* secondKey, Join join) {
    // The English outcomes start with their own blank (" succeeded."): one blank, not two.
    const QString second = text(secondKey);
    const QString format = join == Join::Blank && !second.startsWith(QLatin1Char(' '))
                               ? QStringLiteral("%1 %2")
                               : QStringLiteral("%1%2");
    // Judged by the key, not the text, so the look does not depend on the language.
    const bool failed = QLatin1String(secondKey).startsWith(QLatin1String("STR_ID_FAIL"));
    showText(m_title, format.arg(text(firstKey), second), failed ? Look::Failure : Look::Notice);
}

void PadMessage::showPinBlocked(const _S_DEV_CONFIG& config) {
    const bool officerCanUnblock =
        config.soPinAttr.bNeverSet != 1 && config.soPinAttr.bRemainTries != 0;
    show(officerCanUnblock ? XOV_KEY("PinBlocked_Unblock") : XOV_KEY("PinBlocked"), Look::Warning);
}

bool PadMessage::showWrongPin(uint32_t result) {
    if (result == ITokenService::kErrPinWrong || result == ITokenService::kErrPinWrongFew) {
        showText(text(XOV_KEY("PAD_USE_TYPE_CHECKPIN")),
                 text(result == ITokenService::kErrPinWrong ? XOV_KEY("PinWrong")
                                                            : XOV_KEY("PinWrong_FewTries")),
                 Look::Warning);
        return true;
    }
    constexpr uint32_t kMaxTriesInCode = 15;
    // For a code below the base this unsigned subtraction wraps round, so the test below also
    // compares the code itself. Base + 0 reads as blocked, base + 1 as the last try, base + 3 as
    // three tries left; base + 16 is out of range and answers false.
    const uint32_t triesLeft = result - TOKEN_ERR_PIN_WRONG_BASE;
    if (result < TOKEN_ERR_PIN_WRONG_BASE || triesLeft > kMaxTriesInCode) {
        return false;
    }
    const QString said = triesLeft == 0   ? text(XOV_KEY("PinBlocked"))
                         : triesLeft == 1 ? text(XOV_KEY("PinRemainTimes_Last"))
                                          : text(XOV_KEY("PinRemainTimes")).arg(triesLeft);
    showText(text(XOV_KEY("PAD_USE_TYPE_CHECKPIN")), said, Look::Warning);
    return true;
}

bool PadMessage::showKept(uint32_t result, const char* firstKey, Join join) {
    if (result != CMivraTokenItem::MIVRA_ERR_KEPT) {
        return false;
    }
    show(firstKey, XOV_KEY("STR_ID_FAIL_KEPT"), join);
    return true;
}

void PadMessage::showText(const QString& title, const QString& text, Look look) {
    // The pad's buttons speak the message's language, not the one of its last PIN request.
    m_library.SetParam(PINPAD_PARAM_LANGUAGE, XOVLocalized::queryLangId(m_lang));
    // The UTF-8 buffers are temporaries that live only until this call returns.
    m_library.ShowMessage(title.toUtf8().constData(), text.toUtf8().constData(), look);
}
