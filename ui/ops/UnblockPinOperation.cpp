#include "ui/ops/UnblockPinOperation.h"

#include <optional>

#include "contract/Pkcs11.h"
#include "contract/XOVLocalized.h"
#include "token/CMivraTokenItem.h"
#include "token/CP11Inter.h"
#include "token/ChosenKey.h"
#include "token/ITokenService.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/PadMessage.h"
#include "wex/CTraceFileAndLineInfo.h"

namespace {

using Attempt = UnblockPinController::Attempt;
using Outcome = UnblockPinController::Outcome;

// PIN lengths a key that reports none is held to, as the PIN pad does.
constexpr int kDefaultMinPinLength = 6;
constexpr int kDefaultMaxPinLength = 16;

int pinLength(uint32_t reported, int fallback) {
    return reported > 0 && reported <= static_cast<uint32_t>(kDefaultMaxPinLength * 4)
               ? static_cast<int>(reported)
               : fallback;
}

tag_H_DATA bytesOf(const QByteArray& pin) {
    return {reinterpret_cast<uint8_t*>(const_cast<char*>(pin.constData())),
            static_cast<uint32_t>(pin.size())};
}

// The officer's tries as the key reports them now; one fewer than before when it cannot say.
int officerTriesNow(uint32_t slotID, int before) {
    _S_DEV_CONFIG config{};
    if (ITokenService::Current().GetTokenInfo(slotID, &config) != 0) {
        return before > 0 ? before - 1 : 0;
    }
    return config.soPinAttr.bRemainTries;
}

struct BlockedKey {
    ChosenKey chosen;
    UnblockPinController::KeyFacts facts;
};

// Read before the dialog, so that no key list is held while it is open.
std::optional<BlockedKey> readKey(const KeyOperationContext& context, uint32_t slotID) {
    const KeyOperationContext::TokenItem item = context.LookupTokenItem(slotID);
    if (!item || !UnblockPinOperation::canUnblock(item->GetTokenInfo()->m_devConfig)) {
        return std::nullopt;
    }
    const _S_DEV_CONFIG& config = item->GetTokenInfo()->m_devConfig;
    return BlockedKey{ChosenKey(*item),
                      {QString::fromUtf8(item->GetTokenInfo()->GetLabel().GetString()),
                       QString::fromUtf8(item->GetTokenInfo()->GetSerialNum().GetString()),
                       pinLength(config.appInfoRW.p11Info.minPinLen, kDefaultMinPinLength),
                       pinLength(config.appInfoRW.p11Info.maxPinLen, kDefaultMaxPinLength),
                       config.soPinAttr.bRemainTries}};
}

}  // namespace

UnblockPinOperation::UnblockPinOperation(KeyOperationContext& context) : m_context(context) {}

UnblockPinOperation::~UnblockPinOperation() = default;

bool UnblockPinOperation::canUnblock(const _S_DEV_CONFIG& config) {
    const bool blocked = config.userPinAttr.bNeverSet != 1 && config.userPinAttr.bRemainTries == 0;
    return blocked && config.soPinAttr.bNeverSet != 1;
}

void UnblockPinOperation::btnInitPin() {
    WEX_TRACE(&g_MivraToolTrace, 5, "\n\n+++++++++++++btnInitPin\n\n");
    const uint32_t slotID = m_context.selectedSlotID();
    const std::optional<BlockedKey> key = readKey(m_context, slotID);
    if (!key) {
        return;
    }
    const QString lang = m_context.lang();
    PadMessage message(lang, XOV_KEY("InitPin_Windows_Caption"));
    if (key->facts.officerTries == 0) {
        message.show(XOV_KEY("UnblockPin_Officer_Blocked"), true);
        return;
    }
    m_dialog = std::make_unique<UnblockPinController>(m_context.dialogParent());
    m_dialog->closeWhenKeyPulled(m_context.slotDialogs());
    m_dialog->initParam(
        lang, slotID, key->facts, [&key](const QByteArray& officerPin, const QByteArray& newPin) {
            return unblock(key->chosen, officerPin, newPin, key->facts.officerTries);
        });
    const bool ended = m_dialog->runModalDialog() == 1;
    const Outcome outcome = m_dialog->outcome();
    m_dialog.reset();
    if (!ended) {
        return;
    }
    switch (outcome) {
        case Outcome::Unblocked:
            message.show(XOV_KEY("UnblockPin_Success"));
            break;
        case Outcome::OfficerBlocked:
            message.show(XOV_KEY("UnblockPin_Officer_Blocked"), true);
            break;
        default:
            message.show(XOV_KEY("UnblockPin_Failed"));
            break;
    }
    m_context.refreshUKey(slotID);
}

Attempt UnblockPinOperation::unblock(const ChosenKey& key, const QByteArray& officerPin,
                                     const QByteArray& newPin, int officerTries) {
    // The key may have been swapped while the dialog was open.
    if (!key.stillInSlot()) {
        return {Outcome::Failed};
    }
    CP11Inter p11(0);
    if (p11.Init(ITokenService::Current().ModulePath().c_str()) != CKR_OK ||
        p11.OpenSession(key.slotID()) != CKR_OK) {
        return {Outcome::Failed};
    }
    const tag_H_DATA officer = bytesOf(officerPin);
    const uint32_t login = p11.LoginSO(&officer);
    if (login == CKR_PIN_INCORRECT) {
        const int left = officerTriesNow(key.slotID(), officerTries);
        return left > 0 ? Attempt{Outcome::WrongOfficerPin, left}
                        : Attempt{Outcome::OfficerBlocked};
    }
    if (login == CKR_PIN_LOCKED) {
        return {Outcome::OfficerBlocked};
    }
    if (login != CKR_OK) {
        return {Outcome::Failed};
    }
    const tag_H_DATA pin = bytesOf(newPin);
    const uint32_t init = p11.InitPIN(&pin);
    (void)p11.Logout();
    if (init == CKR_PIN_LEN_RANGE || init == CKR_PIN_INVALID) {
        return {Outcome::NewPinRefused};
    }
    return {init == CKR_OK ? Outcome::Unblocked : Outcome::Failed};
}
