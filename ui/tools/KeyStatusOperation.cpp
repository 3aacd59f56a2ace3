/*
 * Runs the status check on the selected key: it copies what the window knows of the key, asks the
 * key again, has the findings made and shows them in a modal dialog. Everything the dialog needs
 * is copied beforehand, so the key list may change while it is open. A clean-up chosen in the
 * dialog starts only after the dialog has been destroyed.
 */
#include "ui/tools/KeyStatusOperation.h"

#include <optional>

#include "cert/CertValidity.h"
#include "token/CMivraCertItem.h"
#include "token/CMivraTokenItem.h"
#include "token/ChosenKey.h"
#include "token/ITokenService.h"
#include "ui/common/KeyDescription.h"
#include "ui/common/KeyLeftNotice.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/tools/CertificateLabels.h"
#include "ui/tools/KeyStatusCheck.h"
#include "ui/tools/KeyStatusWindowController.h"

namespace {

struct CheckedKey {
    QString name;
    KeyStatusCheck::KeyState state;
};

// The key as the window shows it, then asked afresh; no key list is held past this.
std::optional<CheckedKey> readKey(const KeyOperationContext& context, uint32_t slotID) {
    const KeyOperationContext::TokenItem item = context.LookupTokenItem(slotID);
    if (!item) {
        return std::nullopt;
    }
    CheckedKey key;
    key.name = KeyDescription::of(*item->GetTokenInfo(), context.lang());
    KeyStatusCheck::KeyState& state = key.state;
    state.config = item->GetTokenInfo()->m_devConfig;
    state.keyPairsWithoutCertificate = item->GetTokenInfo()->m_bNeedClear;
    for (uint32_t position = 1; position <= item->GetCertNum(); ++position) {
        const CMivraCertItem* cert = item->GetCertItem(position);
        if (cert != nullptr && cert->m_bValid != 0) {
            // Copies the certificate's bytes, because the item that owns them is let go when this
            // function returns.
            state.certificates.emplace_back(reinterpret_cast<const char*>(cert->m_pCert.get()),
                                            static_cast<qsizetype>(cert->m_certLen));
        }
    }
    _S_DEV_CONFIG now{};
    // The slot must still hold the chosen key, since another one may have taken its place, and the
    // service must answer with 0. If either fails, the configuration shown by the window stays and
    // the labels stay empty.
    state.answers =
        ChosenKey(*item).stillInSlot() && ITokenService::Current().GetTokenInfo(slotID, &now) == 0;
    if (state.answers) {
        state.config = now;
        state.certificateLabels = CertificateLabels::of(slotID);
    }
    return key;
}

}  // namespace

// `cleanUp` has to hold a function: calling an empty std::function throws.
KeyStatusOperation::KeyStatusOperation(KeyOperationContext& context, std::function<void()> cleanUp)
    : m_context(context), m_cleanUp(std::move(cleanUp)) {}

KeyStatusOperation::~KeyStatusOperation() = default;

void KeyStatusOperation::btnSysCheck() {
    const uint32_t slotID = m_context.selectedSlotID();
    const std::optional<CheckedKey> key = readKey(m_context, slotID);
    if (!key) {
        return;
    }
    const QString lang = m_context.lang();
    if (!DialogController::renew(m_window, m_context.dialogParent())) {
        return;
    }
    m_window->closeWhenKeyPulled(m_context.slotDialogs());
    // The last argument also asks for an answer from the key, because keyPairsWithoutCertificate
    // comes from the window's list and not from the fresh reading.
    m_window->initParam(
        lang, slotID, key->name,
        KeyStatusCheck::check(key->state, std::time(nullptr), CertValidity::warningDays(), lang),
        key->state.answers && key->state.keyPairsWithoutCertificate);
    const bool ended = m_window->runModalDialog() == 1;
    // The choice is read before reset destroys the window that holds it.
    const bool cleanUp = ended && m_window->cleanUpChosen();
    m_window.reset();
    if (!ended) {
        // Closed by hand, or by itself since its key was pulled.
        KeyLeftNotice(slotID, key->state.config, lang).tellIfGone(XOV_KEY("KeyCheck_Caption"));
    }
    if (cleanUp) {
        m_cleanUp();
    }
}
