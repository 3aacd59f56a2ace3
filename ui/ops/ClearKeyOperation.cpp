#include "ui/ops/ClearKeyOperation.h"

#include <optional>

#include "contract/XOVLocalized.h"
#include "token/CMivraPinpad.h"
#include "token/CMivraTokenItem.h"
#include "ui/common/KeyLeftNotice.h"
#include "ui/common/KeyOperationContext.h"
#include "ui/common/PadMessage.h"
#include "ui/ops/KeyParams.h"
#include "ui/ops/MultiCertRequest.h"

namespace {

constexpr const char* kTitle = XOV_KEY("STR_ID_C_DEL_CORKEY");

// The entry at position when it lacks a certificate; null otherwise (or when missing).
const CMivraCertItem* entryToClear(const CMivraTokenItem& item, uint32_t position) {
    const CMivraCertItem* entry = item.GetCertItem(position);
    return entry != nullptr && entry->m_bValid == 0 ? entry : nullptr;
}

bool isOutsideContainer(const CMivraCertItem& entry) {
    return entry.m_keySpec == CMivraTokenItem::kKeySpecOutsideContainer;
}

uint32_t deleteRequest(const CMivraTokenItem& item, const MultiCertRequest& request) {
    return item.DeleteSm2Cert(request.record(), sizeof(_CSP_MULTI_CERTS_KEYID));
}

}  // namespace

void ClearKeyOperation::btnClearKeyInfo() {
    const uint32_t slotID = m_context.selectedSlotID();
    const KeyOperationContext::TokenItem item = m_context.LookupTokenItem(slotID);
    if (!item) {
        return;
    }
    if (item->GetTokenInfo()->m_devConfig.userPinAttr.bRemainTries == 0) {
        PadMessage message(m_context.lang(), kTitle);
        message.showPinBlocked(item->GetTokenInfo()->m_devConfig);
        message.show(kTitle, XOV_KEY("STR_ID_FAIL"), PadMessage::Join::Blank);
        return;
    }
    uint32_t answer = 0;
    if (KeyParams::queryMultiCertMode(slotID, &answer) != 0) {
        return;
    }
    CMivraPinpad::SetHostRequest(
        {XOVLocalized::queryLangId(m_context.lang()), PINPAD_PURPOSE_CLEAR_KEY});
    const KeyLeftNotice notice(*item, m_context.lang());
    const uint32_t result = clearContainers(*item, answer != 0);
    // Also after a failure: what was deleted shows on the reload the event brings.
    KeyParams::appendDataChangedEvent(slotID);
    const bool cancelled =
        result == CMivraTokenItem::MIVRA_ERR_USER_CANCELLED || result == TOKEN_ERR_CANCELLED;
    PadMessage message(m_context.lang(), kTitle);
    // Containers deleted before the key left stay deleted: the clean-up may be half done.
    if (result != 0 && !cancelled && notice.tellIfGone(message, false)) {
        return;
    }
    report(result, message);
}

uint32_t ClearKeyOperation::clearContainers(const CMivraTokenItem& item, bool multiCert) {
    if (!multiCert) {
        return deleteOneByOne(item, false);
    }
    // Key pairs made outside any container are no request's business: they go one by one
    // after the containers.
    const uint32_t result = deleteInRequests(item);
    // A failure in the requests skips the single deletions, so the first error is the one
    // reported.
    return result != 0 ? result : deleteOneByOne(item, true);
}

uint32_t ClearKeyOperation::deleteOneByOne(const CMivraTokenItem& item, bool onlyOutside) {
    // Positions count from 1, so GetCertNum() itself is the last one.
    for (uint32_t position = 1; position <= item.GetCertNum(); ++position) {
        const CMivraCertItem* entry = entryToClear(item, position);
        if (entry == nullptr || (onlyOutside && !isOutsideContainer(*entry))) {
            continue;
        }
        const uint32_t result =
            item.DeleteCert(WEX::CStringA(entry->m_szName), item.GetSlotID(), entry->m_keySpec);
        if (result != 0) {
            // Entries deleted before this one stay deleted; there is no undoing.
            return result;
        }
    }
    return 0;
}

uint32_t ClearKeyOperation::deleteInRequests(const CMivraTokenItem& item) {
    // A request holds at most 99 entries and kContainersSize bytes of them; the next one
    // goes when it is full.
    std::optional<MultiCertRequest> request;
    request.emplace(item.GetSlotID(), kContainersSize);
    for (uint32_t position = 1; position <= item.GetCertNum(); ++position) {
        const CMivraCertItem* entry = entryToClear(item, position);
        // append() both tests and adds, so it must come after the tests that rule an entry out. If
        // it refuses, an empty request means that the name cannot fit at all; a request with
        // entries is full and is sent below. With 150 short names, the first 99 are added, the
        // 100th finds the request full and sends it, and the second request ends up with 51.
        if (entry == nullptr || isOutsideContainer(*entry) || request->append(*entry) ||
            request->empty()) {
            // Appended, or a name that no request can carry.
            continue;
        }
        if (const uint32_t result = deleteRequest(item, *request)) {
            return result;
        }
        // The entry that found no room opens the new request; without this second append it would
        // be skipped.
        request.emplace(item.GetSlotID(), kContainersSize);
        request->append(*entry);
    }
    // The last request is still unsent after the loop. It is empty when there was nothing to pack,
    // and that counts as success.
    return request->empty() ? 0 : deleteRequest(item, *request);
}

void ClearKeyOperation::report(uint32_t result, PadMessage& message) {
    const bool cancelled =
        result == CMivraTokenItem::MIVRA_ERR_USER_CANCELLED || result == TOKEN_ERR_CANCELLED;
    if (result == 0 || cancelled ||
        (!message.showWrongPin(result) &&
         !message.showKept(result, kTitle, PadMessage::Join::Blank))) {
        message.show(kTitle,
                     result == 0 ? XOV_KEY("STR_ID_SUCCESS")
                                 : (cancelled ? XOV_KEY("STR_ID_CANCEL") : XOV_KEY("STR_ID_FAIL")),
                     PadMessage::Join::Blank);
    }
    if (result == TOKEN_ERR_CANCELLED || result == TOKEN_ERR_DEVICE) {
        m_context.ShowTokenListInMainThread();
    }
}
