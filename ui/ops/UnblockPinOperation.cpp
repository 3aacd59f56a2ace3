/*
 * Sets a user PIN through an officer login, either to unblock it or to give a key its first one.
 * Both entry points meet in run(), which reads the key's facts, opens the dialog and gives it a
 * callback into unblock(). That method turns PKCS#11 result codes into an Outcome, which the
 * dialog either handles itself or ends with. After such an end run() shows the message that fits
 * the purpose and reloads the key.
 */
#include "ui/ops/UnblockPinOperation.h"

#include <optional>

#include "contract/Pkcs11.h"
#include "contract/XOVLocalized.h"
#include "token/CMivraTokenItem.h"
#include "token/CP11Inter.h"
#include "token/ChosenKey.h"
#include "token/ITokenService.h"
#include "token/PinLengthRule.h"
#include "ui/common/KeyLeftNotice.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/PadMessage.h"
#include "wex/CTraceFileAndLineInfo.h"

namespace {

using Attempt = UnblockPinController::Attempt;
using Outcome = UnblockPinController::Outcome;

// Lends the bytes without copying them, so the result is valid only while the QByteArray lives
// unchanged. The cast drops const because tag_H_DATA holds a plain pointer.
tag_H_DATA bytesOf(const QByteArray& pin) {
    return {reinterpret_cast<uint8_t*>(const_cast<char*>(pin.constData())),
            static_cast<uint32_t>(pin.size())};
}

// The officer's tries as the key reports them now; one fewer than before when it cannot say,
// or not reported where the token tells no count (its marks do not count down).
int officerTriesNow(uint32_t slotID, int before) {
    _S_DEV_CONFIG config{};
    if (ITokenService::Current().GetTokenInfo(slotID, &config) != 0) {
        if (!ITokenService::Current().Supports(ITokenService::Feature::PinTriesCount)) {
            return ITokenService::kTriesUnknown;
        }
        // Without a report, 3 tries before become 2, and 1 becomes 0, which unblock() takes as a
        // blocked officer PIN.
        return before > 0 ? before - 1 : 0;
    }
    return config.soPinAttr.bRemainTries;
}

// What run() needs of the key once the list item is released: the notice, which also carries the
// key that unblock() checks, and the facts for the dialog.
struct KeyForOfficer {
    KeyLeftNotice notice;
    UnblockPinController::KeyFacts facts;
};

// A key whose state does not fit the purpose makes readKey() return nothing, and run() then ends
// without a message.
bool offered(const _S_DEV_CONFIG& config, UnblockPinController::Purpose purpose) {
    return purpose == UnblockPinController::Purpose::FirstPin
               ? UnblockPinOperation::needsOfficerForFirstPin(config)
               : UnblockPinOperation::canUnblock(config);
}

// Read before the dialog, so that no key list is held while it is open.
std::optional<KeyForOfficer> readKey(const KeyOperationContext& context, uint32_t slotID,
                                     UnblockPinController::Purpose purpose) {
    const KeyOperationContext::TokenItem item = context.LookupTokenItem(slotID);
    if (!item || !offered(item->GetTokenInfo()->m_devConfig, purpose)) {
        return std::nullopt;
    }
    const _S_DEV_CONFIG& config = item->GetTokenInfo()->m_devConfig;
    const PinLengthRule rule = PinLengthRule::of(config);
    return KeyForOfficer{KeyLeftNotice(*item, context.lang()),
                         {QString::fromUtf8(item->GetTokenInfo()->GetLabel().GetString()),
                          QString::fromUtf8(item->GetTokenInfo()->GetSerialNum().GetString()),
                          rule.minLength, rule.maxLength, config.soPinAttr.bRemainTries}};
}

// The messages after the dialog, by what the officer PIN was for.
struct OutcomeTexts {
    const char* caption;
    const char* success;
    const char* officerBlocked;
    const char* notSupported;
    const char* failed;
};

// The members point to string literals, so they stay valid however long the dialog is open.
OutcomeTexts outcomeTextsFor(UnblockPinController::Purpose purpose) {
    if (purpose == UnblockPinController::Purpose::FirstPin) {
        return {"STR_ID_SETPIN", "FirstPin_Success", "FirstPin_Officer_Blocked",
                "FirstPin_NotSupported", "FirstPin_Failed"};
    }
    return {"InitPin_Windows_Caption", "UnblockPin_Success", "UnblockPin_Officer_Blocked",
            "UnblockPin_NotSupported", "UnblockPin_Failed"};
}

}  // namespace

UnblockPinOperation::UnblockPinOperation(KeyOperationContext& context) : m_context(context) {}

UnblockPinOperation::~UnblockPinOperation() = default;

bool UnblockPinOperation::canUnblock(const _S_DEV_CONFIG& config) {
    // Zero tries alone do not mean blocked: a PIN that was never set belongs to the first-PIN
    // path. The officer PIN must exist too, or there is nothing to log in with.
    const bool blocked = config.userPinAttr.bNeverSet != 1 && config.userPinAttr.bRemainTries == 0;
    return blocked && config.soPinAttr.bNeverSet != 1;
}

// This wants bNeverSet to be 1 and canUnblock() wants it not to be, so no key state qualifies for
// both purposes.
bool UnblockPinOperation::needsOfficerForFirstPin(const _S_DEV_CONFIG& config) {
    return config.userPinAttr.bNeverSet == 1 &&
           !ITokenService::Current().Supports(ITokenService::Feature::UserSetsFirstPin);
}

void UnblockPinOperation::btnInitPin() {
    WEX_TRACE(&g_MivraToolTrace, 5, "\n\n+++++++++++++btnInitPin\n\n");
    run(m_context.selectedSlotID(), Purpose::Unblock);
}

void UnblockPinOperation::setFirstPin(uint32_t slotID) {
    run(slotID, Purpose::FirstPin);
}

void UnblockPinOperation::run(uint32_t slotID, Purpose purpose) {
    const std::optional<KeyForOfficer> key = readKey(m_context, slotID, purpose);
    if (!key) {
        return;
    }
    const QString lang = m_context.lang();
    const OutcomeTexts texts = outcomeTextsFor(purpose);
    PadMessage message(lang, texts.caption);
    // Said before the dialog opens, so that nobody types PINs that a blocked officer PIN would
    // make useless.
    if (key->facts.officerTries == 0) {
        message.show(texts.officerBlocked, PadMessage::Look::Warning);
        return;
    }
    if (!DialogController::renew(m_dialog, m_context.dialogParent())) {
        return;
    }
    m_dialog->closeWhenKeyPulled(m_context.slotDialogs());
    // The callback holds key by reference. That works because key lives until run() returns, after
    // the dialog has ended and been reset.
    m_dialog->initParam(lang, slotID, key->facts, purpose,
                        [&key](const QByteArray& officerPin, const QByteArray& newPin) {
                            return unblock(key->notice.key(), officerPin, newPin,
                                           key->facts.officerTries);
                        });
    const bool ended = m_dialog->runModalDialog() == 1;
    // Read before reset(), which destroys the dialog that holds it. The dialog is then gone before
    // the messages below appear.
    const Outcome outcome = m_dialog->outcome();
    m_dialog.reset();
    if (!ended) {
        // Closed by hand, or by itself since its key was pulled.
        key->notice.tellIfGone(texts.caption);
        return;
    }
    switch (outcome) {
        case Outcome::Unblocked:
            message.show(texts.success);
            break;
        case Outcome::OfficerBlocked:
            message.show(texts.officerBlocked, PadMessage::Look::Warning);
            break;
        case Outcome::NotSupported:
            message.show(texts.notSupported, PadMessage::Look::Failure);
            break;
        // Takes Failed. A wrong officer PIN or a refused new PIN keeps the dialog open, so neither
        // is expected as its final outcome.
        default:
            message.show(texts.failed, PadMessage::Look::Failure);
            break;
    }
    // Also done after a failure, since the attempts may have used up officer tries that the list
    // still shows.
    m_context.refreshUKey(slotID);
}

// Runs one attempt from key check to logout; the dialog may call it again after a wrong officer
// PIN or a refused new one. Each step runs only if the one before it succeeded, so no PIN is set
// without an officer login.
Attempt UnblockPinOperation::unblock(const ChosenKey& key, const QByteArray& officerPin,
                                     const QByteArray& newPin, int officerTries) {
    // The key may have been swapped while the dialog was open.
    if (!key.stillInSlot()) {
        return {Outcome::Failed};
    }
    CP11Inter p11(0);
    // The module has to be initialised before a session can open, and || skips the second call if
    // the first fails. PKCS#11 lets the security officer work only in a read/write session, hence
    // the write session.
    if (p11.Init(ITokenService::Current().ModulePath().c_str()) != CKR_OK ||
        p11.OpenWriteSession(key.slotID()) != CKR_OK) {
        return {Outcome::Failed};
    }
    const tag_H_DATA officer = bytesOf(officerPin);
    const uint32_t login = p11.LoginSO(&officer);
    // The code says that the PIN was wrong but not how many tries remain, so the count is fetched
    // separately. If this attempt used the last one, the count is 0 and the outcome is
    // OfficerBlocked, although the login itself answered CKR_PIN_INCORRECT.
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
    // Kept in a variable so that the logout that follows cannot replace it. The officer is logged
    // out whether or not the new PIN was accepted.
    const uint32_t init = p11.InitPIN(&pin);
    (void)p11.Logout();
    // Kept apart from Failed because the holder can cure it: the dialog stays open for another new
    // PIN, and the next attempt logs in again.
    if (init == CKR_PIN_LEN_RANGE || init == CKR_PIN_INVALID) {
        return {Outcome::NewPinRefused};
    }
    // OpenSC's driver of some cards (OpenPGP) has no way to set a PIN for the officer.
    if (init == CKR_FUNCTION_NOT_SUPPORTED) {
        return {Outcome::NotSupported};
    }
    return {init == CKR_OK ? Outcome::Unblocked : Outcome::Failed};
}
