/*
 * Reads a key's quick-login flag, lets the user change it in a modal dialog and writes the answer
 * back to the key through the token service. Separately, it opens a web page whose address is the
 * home page plus the start of a key's serial number. The first path works on the selected slot;
 * the second looks only at the first key of the token list and is queued to the dialog parent's
 * thread.
 */
#include "ui/tools/WebLoginOperation.h"

#include <QDesktopServices>
#include <QWidget>

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenList.h"
#include "token/ITokenService.h"
#include "ui/common/KeyLeftNotice.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/PadMessage.h"
#include "ui/tools/OpenWebWindowController.h"

namespace {

constexpr int kAppendedCharacters = 2;

// A browser resolves a last path segment "." or ".." (also encoded) to another page.
bool endsInDotSegment(const QUrl& address) {
    // With a query or fragment in the home page, the appended characters land there and not in the
    // path, so no dot segment can arise from them.
    if (address.hasQuery() || address.hasFragment()) {
        return false;
    }
    // Decoding first makes "%2E%2E" compare equal to "..".
    const QString last = address.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
    return last == QLatin1String(".") || last == QLatin1String("..");
}

}  // namespace

WebLoginOperation::WebLoginOperation(KeyOperationContext& context, QString homePage)
    : m_context(context), m_homePage(std::move(homePage)) {}

WebLoginOperation::~WebLoginOperation() = default;

void WebLoginOperation::btnWebLogin() {
    const uint32_t slotID = m_context.selectedSlotID();
    const KeyOperationContext::TokenItem item = m_context.LookupTokenItem(slotID);
    if (!item) {
        return;
    }
    const char webFlag = item->GetTokenInfo()->m_devConfig.appInfoRW.config.bQuickLogin;
    const QString lang = m_context.lang();
    if (!DialogController::renew(mOpenWebWindowController, m_context.dialogParent())) {
        return;
    }
    mOpenWebWindowController->initParam(lang, webFlag);
    // Made before the dialog opens, so that it stands for the key the dialog was opened for, even
    // if the selection changes meanwhile.
    const KeyLeftNotice notice(*item, lang);
    if (mOpenWebWindowController->runModalDialog() != 1) {
        mOpenWebWindowController.reset();
        // Closed by hand, or by itself since a key was pulled: said when it was this one.
        notice.tellIfGone(XOV_KEY("Vorudiv_Windows_Quick_login"));
        return;
    }
    PadMessage message(lang, XOV_KEY("Vorudiv_Windows_Quick_login"));
    // The setting goes only to the key it was asked for.
    if (notice.tellIfGone(message)) {
        mOpenWebWindowController.reset();
        return;
    }
    // Any answer other than 1 is written as 0, so the key receives only 0 or 1.
    uint8_t flag = mOpenWebWindowController->bWebFlag() == 1 ? 1 : 0;
    const uint32_t result =
        ITokenService::Current().ManTokenParam(slotID, TOKEN_PARAM_QUICKLOGIN, &flag);
    message.show(XOV_KEY("Vorudiv_Windows_Quick_login"),
                 result == 0 ? XOV_KEY("STR_ID_SUCCESS") : XOV_KEY("STR_ID_FAIL"),
                 PadMessage::Join::Tight);
    mOpenWebWindowController.reset();
    // Runs after a failed write too, once the message has been shown.
    m_context.refreshUKey(slotID);
}

void WebLoginOperation::openWebUrlWithSafari() {
    // The lambda holds a bare this, so the operation must still exist when the event loop runs the
    // call.
    QMetaObject::invokeMethod(
        m_context.dialogParent(), [this] { openFirstKeysSite(); }, Qt::QueuedConnection);
}

void WebLoginOperation::openFirstKeysSite() {
    const std::shared_ptr<const CMivraTokenList> list = m_context.tokenList();
    if (!list || list->GetCount() == 0) {
        return;
    }
    const CMivraTokenItem& first = *list->begin();
    const _S_DEV_CONFIG& config = first.GetTokenInfo()->m_devConfig;
    if (config.appInfoRW.config.bQuickLogin == 0) {
        return;
    }
    const QUrl address = webLoginAddress(m_homePage, config.appInfoRW.p11Info.serialNumber);
    if (address.isValid()) {
        QDesktopServices::openUrl(address);
    }
}

QUrl WebLoginOperation::webLoginAddress(const QString& homePage, const uint8_t* serialNumber) {
    QByteArray characters;
    // The count is tested before the byte, so nothing past the second byte is read; a serial
    // number starting with zero appends nothing.
    for (int i = 0; i < kAppendedCharacters && serialNumber[i] != 0; ++i) {
        characters.append(static_cast<char>(serialNumber[i]));
    }
    // Everything but ASCII letters and digits is encoded, so no character can start a port,
    // user, path, query or fragment.
    const QByteArray encoded = characters.toPercentEncoding(QByteArray(), "-._~");
    const QUrl home(homePage, QUrl::StrictMode);
    const QUrl address(homePage + QString::fromLatin1(encoded), QUrl::StrictMode);
    // A home page ending in its host shows why the authority is compared: "host" plus "12" would
    // become "host12". With the path "/a" the result is "/a12", which passes.
    const bool sameSite = address.scheme() == home.scheme() &&
                          address.authority() == home.authority() &&
                          address.path().startsWith(home.path());
    // The empty QUrl is invalid, which makes openFirstKeysSite() open nothing.
    return sameSite && !endsInDotSegment(address) ? address : QUrl();
}
