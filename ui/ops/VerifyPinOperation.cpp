/*
 * Verifies the chosen key's PIN through a PinPadEntry and turns the result code into a message.
 * btnVerifyPin() prepares the entry and logs in, then either says that the key has left or passes
 * the code to report(). If a PIN change was due, the key's info is reloaded in between to see
 * whether the flag has gone.
 */
#include "ui/ops/VerifyPinOperation.h"

#include "contract/Pkcs11.h"
#include "contract/XOVLocalized.h"
#include "token/CMivraTokenItem.h"
#include "token/CMivraTokenManager.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/PadMessage.h"
#include "ui/ops/PinPadEntry.h"
#include "wex/CTraceFileAndLineInfo.h"

namespace {

// Reads the flags as last loaded, so a PIN changed during the login shows here only after
// LoadTokenInfo().
bool MustChangePin(const _S_DEV_CONFIG& config) {
    return (config.appInfoRW.p11Info.flags & CKF_USER_PIN_TO_BE_CHANGED) != 0;
}

}  // namespace

void VerifyPinOperation::btnVerifyPin() {
    WEX_TRACE(&g_MivraToolTrace, 5, "\n\n+++++++++++++btnVerifyPin\n\n");
    const QString lang = m_context.lang();
    PadMessage message(lang, XOV_KEY("STR_ID_VERIFYPIN"));
    WEX_TRACE(&g_MivraToolTrace, 5, "btnVerifyPin1111111\n");
    std::optional<PinPadEntry> entry =
        PinPadEntry::forChosenKey(PINPAD_OP_VERIFY, m_context, message);
    if (!entry) {
        return;
    }
    WEX_TRACE(&g_MivraToolTrace, 5, "btnVerifyPin22222\n");
    const uint32_t slotID = entry->slotID();
    // Set before login() so that it is among the entry's parameters by then. The same value
    // decides afterwards whether to look for a changed PIN.
    entry->param().bMustChangePin = MustChangePin(entry->config()) ? 1 : 0;
    const uint32_t result = entry->login(lang);
    if (entry->param().bMustChangePin == 1) {
        refreshIfPinChanged(slotID);
    }
    if (entry->tellIfKeyLeft(result, message)) {
        m_context.refreshUKey(slotID);
        return;
    }
    report(result, slotID, entry->config(), message);
}

void VerifyPinOperation::refreshIfPinChanged(uint32_t slotID) {
    CMivraTokenManager& manager = m_context.tokenManager();
    const CMivraTokenManager::TokenItemPtr before = manager.LookupTokenItem(slotID);
    if (!before || manager.LoadTokenInfo(before.get()) != 0) {
        return;
    }
    // Looked up again after the load, so that the flag is read from the manager's current item. If
    // it is still set, no change took place and the display stays as it is.
    const CMivraTokenManager::TokenItemPtr after = manager.LookupTokenItem(slotID);
    if (after && !MustChangePin(after->GetTokenInfo()->m_devConfig)) {
        m_context.refreshUKey(slotID);
    }
}

// The order matters: showWrongPin() both shows its message and tells whether the code was its own.
// A cancel or a device error returns without reloading the key. A removal shows nothing here but
// still reloads, as do the remaining codes after their message.
void VerifyPinOperation::report(uint32_t result, uint32_t slotID, const _S_DEV_CONFIG& config,
                                PadMessage& message) {
    if (result == 0) {
        message.show(XOV_KEY("STR_ID_VERIFYPIN"), XOV_KEY("STR_ID_SUCCESS"),
                     PadMessage::Join::Blank);
    } else if (message.showWrongPin(result)) {
        // Said with the tries left.
    } else if (result == TOKEN_ERR_PIN_BLOCKED || result == TOKEN_ERR_PIN_LOCKED) {
        // A standard token's answer to the wrong PIN that used its last try.
        message.showPinBlocked(config);
    } else if (result == TOKEN_ERR_CANCELLED) {
        return;
    } else if (result == TOKEN_ERR_DEVICE) {
        message.show(XOV_KEY("STR_ID_VERIFYPIN"), XOV_KEY("STR_ID_FAIL"), PadMessage::Join::Blank);
        return;
    } else if (result != TOKEN_ERR_REMOVED) {
        message.show(XOV_KEY("STR_ID_VERIFYPIN"), XOV_KEY("STR_ID_FAIL"), PadMessage::Join::Blank);
    }
    m_context.refreshUKey(slotID);
}
