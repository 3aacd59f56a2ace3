/*
 * Remembers a key as it was chosen and, when its slot no longer holds it, shows a message naming
 * it. The name is built in the constructor, while the key's information is at hand, so that it can
 * still be shown after the key has gone.
 */
#include "ui/common/KeyLeftNotice.h"

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenInfo.h"
#include "token/CMivraTokenItem.h"
#include "ui/common/KeyDescription.h"
#include "ui/common/PadMessage.h"

KeyLeftNotice::KeyLeftNotice(uint32_t slotID, const _S_DEV_CONFIG& config, const QString& lang)
    : m_key(slotID, config),
      m_lang(lang),
      m_name(KeyDescription::of(CMivraTokenInfo(config), lang)) {}

KeyLeftNotice::KeyLeftNotice(const CMivraTokenItem& key, const QString& lang)
    : KeyLeftNotice(key.GetSlotID(), key.GetTokenInfo()->m_devConfig, lang) {}

bool KeyLeftNotice::tellIfGone(PadMessage& message, bool nothingChanged) const {
    if (m_key.stillInSlot()) {
        return false;
    }
    const char* textKey =
        nothingChanged ? XOV_KEY("KeyLeft_NothingChanged") : XOV_KEY("KeyLeft_Unfinished");
    message.showText(message.title(), message.text(textKey).arg(m_name), PadMessage::Look::Failure);
    return true;
}

// The message is built only after the key is found gone; closing without OK counts as nothing
// changed.
bool KeyLeftNotice::tellIfGone(const char* titleKey) const {
    if (m_key.stillInSlot()) {
        return false;
    }
    PadMessage message(m_lang, titleKey);
    message.showText(message.title(), message.text(XOV_KEY("KeyLeft_NothingChanged")).arg(m_name),
                     PadMessage::Look::Failure);
    return true;
}
