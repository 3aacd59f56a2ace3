#include "ui/ops/DeleteCertOperation.h"

#include "cert/CertDisplayFields.h"
#include "cert/X509Ptr.h"
#include "contract/XOVLocalized.h"
#include "token/CMivraPinpad.h"
#include "token/CMivraTokenItem.h"
#include "ui/common/KeyDescription.h"
#include "ui/common/KeyLeftNotice.h"
#include "ui/common/PadMessage.h"
#include "ui/common/TokenWords.h"
#include "ui/ops/DeleteCertWarningWindowController.h"
#include "ui/ops/KeyParams.h"
#include "ui/ops/MultiCertRequest.h"

namespace {

// Enough for the one entry that a request carries here, where ClearKeyOperation packs many into
// 4096 bytes.
constexpr size_t kContainersSize = 256;

}  // namespace

DeleteCertOperation::DeleteCertOperation(KeyOperationContext& context) : m_context(context) {}

DeleteCertOperation::~DeleteCertOperation() = default;

void DeleteCertOperation::btnDeleteCert() {
    const uint32_t slotID = m_context.selectedSlotID();
    // What is deleted is decided now; the key is looked up again after the warning.
    const KeyOperationContext::CertItem cert = m_context.selectedCertItem();
    const KeyOperationContext::TokenItem item = m_context.LookupTokenItem(slotID);
    if (!cert) {
        return;
    }
    if (!item) {
        // The key has just left the list.
        PadMessage(m_context.lang(), XOV_KEY("STR_ID_C_DELCERT"))
            .show(XOV_KEY("STR_ID_C_DELCERT"), XOV_KEY("STR_ID_FAIL"), PadMessage::Join::Tight);
        return;
    }
    const KeyLeftNotice notice(*item, m_context.lang());
    if (!warn(slotID, describe(*item, *cert))) {
        // Cancelled, or closed by itself since its key was pulled.
        notice.tellIfGone(XOV_KEY("STR_ID_C_DELCERT"));
        return;
    }
    PadMessage message(m_context.lang(), XOV_KEY("STR_ID_C_DELCERT"));
    const KeyOperationContext::TokenItem key = m_context.LookupTokenItem(slotID);
    if (notice.tellIfGone(message)) {
        return;
    }
    if (!key) {
        message.show(XOV_KEY("STR_ID_C_DELCERT"), XOV_KEY("STR_ID_FAIL"), PadMessage::Join::Tight);
        return;
    }
    if (key->GetTokenInfo()->m_devConfig.userPinAttr.bRemainTries == 0) {
        message.showPinBlocked(key->GetTokenInfo()->m_devConfig);
        message.show(XOV_KEY("STR_ID_C_DELCERT"), XOV_KEY("STR_ID_FAIL"), PadMessage::Join::Tight);
        return;
    }
    uint32_t multiCertMode = 0;
    if (KeyParams::queryMultiCertMode(slotID, &multiCertMode) != 0) {
        return;
    }
    CMivraPinpad::SetHostRequest(
        {XOVLocalized::queryLangId(m_context.lang()), PINPAD_PURPOSE_DELETE_CERT});
    const uint32_t result = deleteCertificate(*key, *cert, slotID, multiCertMode);
    const bool cancelled =
        result == CMivraTokenItem::MIVRA_ERR_USER_CANCELLED || result == TOKEN_ERR_CANCELLED;
    if (result != 0 && !cancelled && notice.tellIfGone(message)) {
        m_context.ShowTokenListInMainThread();
        return;
    }
    report(result, slotID, message);
}

QString DeleteCertOperation::describe(const CMivraTokenItem& key,
                                      const CMivraCertItem& cert) const {
    const QString lang = m_context.lang();
    const auto text = [&lang](const char* textKey) {
        return TokenWords::localizedStringForKey(QLatin1String(textKey), lang);
    };
    const X509Ptr x509(
        CertDisplayFields::parseCertData(cert.m_pCert.get(), static_cast<int>(cert.m_certLen)));
    QString description = KeyDescription::of(*key.GetTokenInfo(), lang);
    if (x509) {
        const std::pair<const char*, QString> fields[] = {
            {XOV_KEY("CertSubject"), CertDisplayFields::getCN(x509.get())},
            {XOV_KEY("CertIssuer"), CertDisplayFields::getIssuer(x509.get())},
            {XOV_KEY("CertEndTime"), CertDisplayFields::getEndTime(x509.get())},
        };
        for (const auto& [caption, value] : fields) {
            description += QStringLiteral("\n%1: %2").arg(text(caption), value);
        }
    }
    return description;
}

bool DeleteCertOperation::warn(uint32_t slotID, const QString& certificateText) {
    if (!mDeleteCertWarningViewController) {
        mDeleteCertWarningViewController =
            std::make_unique<DeleteCertWarningWindowController>(m_context.dialogParent());
        // A warning about a key that is gone asks about nothing.
        mDeleteCertWarningViewController->closeWhenKeyPulled(m_context.slotDialogs());
    }
    DeleteCertWarningWindowController& warning = *mDeleteCertWarningViewController;
    warning.setLang(m_context.lang());
    warning.refreshUILanguage();
    warning.setSlotID(slotID);
    warning.setCertificateText(certificateText);
    return warning.runModalDialog() == 1;
}

uint32_t DeleteCertOperation::deleteCertificate(const CMivraTokenItem& key,
                                                const CMivraCertItem& cert, uint32_t slotID,
                                                uint32_t multiCertMode) {
    // Mode 0 deletes by name; any other mode takes a request, even for a single certificate.
    if (multiCertMode == 0) {
        return key.DeleteCert(cert.m_strName, slotID, 0);
    }
    MultiCertRequest request(slotID, kContainersSize);
    // An entry that the request cannot carry fails here, before anything is sent to the key.
    if (!request.append(cert)) {
        return CMivraTokenItem::MIVRA_ERR_FAILED;
    }
    return key.DeleteSm2Cert(request.record(), sizeof(_CSP_MULTI_CERTS_KEYID));
}

void DeleteCertOperation::report(uint32_t result, uint32_t slotID, PadMessage& message) {
    switch (result) {
        case 0:
            KeyParams::appendDataChangedEvent(slotID);
            message.show(XOV_KEY("STR_ID_C_DELCERT"), XOV_KEY("STR_ID_SUCCESS"),
                         PadMessage::Join::Tight);
            m_context.refreshUKey(slotID);
            return;
        case TOKEN_ERR_PIN_BLOCKED:
            message.show(XOV_KEY("PinBlocked"), PadMessage::Look::Warning);
            break;
        case CMivraTokenItem::MIVRA_ERR_USER_CANCELLED:
        case TOKEN_ERR_CANCELLED:
            message.show(XOV_KEY("STR_ID_C_DELCERT"), XOV_KEY("STR_ID_CANCEL"),
                         PadMessage::Join::Tight);
            return;
        case CMivraTokenItem::MIVRA_ERR_DEVICE:
        case CMivraTokenItem::MIVRA_ERR_CANCELED:
        case TOKEN_ERR_DEVICE:
            message.show(XOV_KEY("STR_ID_C_DELCERT"), XOV_KEY("STR_ID_FAIL"),
                         PadMessage::Join::Tight);
            m_context.ShowTokenListInMainThread();
            return;
        default:
            break;
    }
    if (!message.showWrongPin(result) &&
        !message.showKept(result, XOV_KEY("STR_ID_C_DELCERT"), PadMessage::Join::Tight)) {
        message.show(XOV_KEY("STR_ID_C_DELCERT"), XOV_KEY("STR_ID_FAIL"), PadMessage::Join::Tight);
    }
    m_context.refreshUKey(slotID);
}
