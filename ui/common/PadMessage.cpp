/*
 * Turns text keys into localized texts and hands them to the PIN pad library, every message going
 * through showText. The title is looked up once at construction, the other texts at each call.
 * Wrong-PIN results get a title of their own, and showWrongPin tells the caller whether it has
 * dealt with the result.
 */
#include "ui/common/PadMessage.h"

#include "contract/XOVLocalized.h"
#include "token/ITokenService.h"

// text() reads m_lang, so m_lang must stay declared before m_title.
PadMessage::PadMessage(const QString& lang, const char* titleKey)
    : m_lang(lang), m_title(text(titleKey)) {}

QString PadMessage::text(const char* key) const {
    return XOVLocalized::localizedStringForKey(QLatin1String(key), m_lang);
}

void PadMessage::show(const char* textKey, bool blocked) {
    showText(m_title, text(textKey), blocked);
}

void PadMessage::show(const char* firstKey, const char* secondKey, Join join) {
    // The English outcomes start with their own blank (" succeeded."): one blank, not two.
    const QString second = text(secondKey);
    const QString format = join == Join::Blank && !second.startsWith(QLatin1Char(' '))
                               ? QStringLiteral("%1 %2")
                               : QStringLiteral("%1%2");
    // Both texts go into one arg() call, so a "%2" inside the first is not replaced by the second.
    showText(m_title, format.arg(text(firstKey), second));
}

bool PadMessage::showWrongPin(uint32_t result) {
    if (result == ITokenService::kErrPinWrong || result == ITokenService::kErrPinWrongFew) {
        showText(text(XOV_KEY("PAD_USE_TYPE_CHECKPIN")),
                 text(result == ITokenService::kErrPinWrong ? XOV_KEY("PinWrong")
                                                            : XOV_KEY("PinWrong_FewTries")));
        return true;
    }
    constexpr uint32_t kMaxTriesInCode = 15;
    const uint32_t triesLeft = result - TOKEN_ERR_PIN_WRONG_BASE;
    // Below the base the unsigned subtraction has wrapped, which the first test catches. Base + 3
    // means three tries left, base + 0 a blocked PIN; from base + 16 on it is some other error,
    // left to the caller.
    if (result < TOKEN_ERR_PIN_WRONG_BASE || triesLeft > kMaxTriesInCode) {
        return false;
    }
    showText(text(XOV_KEY("PAD_USE_TYPE_CHECKPIN")),
             triesLeft == 0 ? text(XOV_KEY("PinBlocked"))
                            : text(XOV_KEY("PinRemainTimes")).arg(triesLeft));
    return true;
}

void PadMessage::showText(const QString& title, const QString& text, bool blocked) {
    // The pad's buttons speak the message's language, not the one of its last PIN request.
    m_library.SetParam(PINPAD_PARAM_LANGUAGE, XOVLocalized::queryLangId(m_lang));
    // The UTF-8 buffers live only until this statement ends, so the pointers are good for the
    // duration of the call.
    m_library.ShowMessage(title.toUtf8().constData(), text.toUtf8().constData(), blocked);
}
