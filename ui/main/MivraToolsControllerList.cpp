// The list work: reloads, arrivals and removals of keys run on the thread pool, and their
// redraws are queued on the main thread.
#include <QMetaObject>
#include <QPushButton>
#include <QScopedValueRollback>
#include <mutex>

#include "token/CMivraTokenManager.h"
#include "token/ITokenService.h"
#include "ui/common/DeviceNotifications.h"
#include "ui/common/FocusKeeper.h"
#include "ui/main/MivraToolsController.h"
#include "ui/main/ui_MivraTools.h"

namespace {

// See DeviceWatcher: the token service forgets what it cached about the slot.
constexpr uint32_t kCleanCacheAll = 3;

}  // namespace

void MivraToolsController::P11ContextInit() {
    // The first reload may reach the token service before this returns; the service reads
    // the key store directly and needs no context for it.
    static std::once_flag initialised;
    std::call_once(initialised, [] { ITokenService::Current().ContextInit(); });
}

void MivraToolsController::refreshUKey(uint32_t slotID) {
    // The list shows the key as it was before the operation that asks: no button may act on
    // that until the reload has read the key anew, however long other list work holds it up.
    showListBeingRead();
    DeviceNotifications::refreshUKey(slotID);
}

void MivraToolsController::startRefreshTokenList(const QVariantMap& userInfo) {
    const uint32_t slotID = DeviceNotifications::slotID(userInfo);
    m_listWork.async([this, slotID] {
        onMainThread([this] { showListBeingRead(); });
        // List work runs one at a time, so no other reload uses the service meanwhile.
        if (slotID == 0 && m_reinitialiseService.exchange(false)) {
            (void)ITokenService::Current().Reinitialise();
        }
        pTokenList.store(slotID != 0 ? mMivraManag->LoadTokenListWithSlotID_ZEDA(slotID)
                                     : mMivraManag->LoadTokenList_ZEDA());
        onMainThread([this] {
            showListReading(false);
            addTokenToOutLineView();
            setListButtonsEnabled(true, true);
        });
    });
}

void MivraToolsController::startAddTokenList(const QVariantMap& userInfo) {
    startSlotListChange(userInfo, [this](uint32_t slotID) {
        ITokenService::Current().CleanCache(slotID, kCleanCacheAll);
        return mMivraManag->AddTokenList_ZEDA(slotID);
    });
}

void MivraToolsController::startRemoveTokenList(const QVariantMap& userInfo) {
    startSlotListChange(userInfo,
                        [this](uint32_t slotID) { return mMivraManag->RemoveTokenList(slotID); });
}

void MivraToolsController::startSlotListChange(const QVariantMap& userInfo,
                                               std::function<TokenList(uint32_t slotID)> change) {
    const uint32_t slotID = DeviceNotifications::slotID(userInfo);
    m_listWork.async([this, slotID, change = std::move(change)] {
        onMainThread([this] { setListButtonsEnabled(false, false); });
        if (slotID == 0) {
            onMainThread([this] { setListButtonsEnabled(true, false); });
            return;
        }
        pTokenList.store(change(slotID));
        ShowTokenListInMainThread();
    });
}

void MivraToolsController::ShowTokenListInMainThread() {
    onMainThread([this] {
        updateOutlineView();
        setListButtonsEnabled(true, false);
    });
}

void MivraToolsController::deviceRemoveCloseWindow(const QVariantMap& userInfo) {
    // Runs on the watcher's thread while a dialog may be in its modal session on the main
    // thread: the dialogs are closed there.
    const uint32_t slotID = DeviceNotifications::slotID(userInfo);
    onMainThread([this, slotID] { m_slotDialogs.closeDialogsOfSlot(slotID); });
}

void MivraToolsController::onMainThread(std::function<void()> work) {
    // Dropped with the controller if it goes first.
    QMetaObject::invokeMethod(
        this,
        [this, work = std::move(work)] {
            const QScopedValueRollback holdFocus(m_listWorkHoldsFocus, true);
            work();
        },
        Qt::QueuedConnection);
}

bool MivraToolsController::focusNextPrevChild(bool next) {
    // A button that list work disables keeps the focus, rather than handing it down the row
    // of buttons that are being disabled too; it is enabled again when the work is done.
    const QWidget* focus = focusWidget();
    if (m_listWorkHoldsFocus && focus != nullptr && !focus->isEnabled()) {
        return true;
    }
    return QMainWindow::focusNextPrevChild(next);
}

void MivraToolsController::setListButtonsEnabled(bool enabled, bool withSystemInfo) {
    m_ui->mBtnRefresh->setEnabled(enabled);
    if (withSystemInfo) {
        m_ui->mBtnSystemInfo->setEnabled(enabled);
    }
    if (enabled) {
        m_focusKeeper->restore();
    }
}

void MivraToolsController::showListBeingRead() {
    setListButtonsEnabled(false, true);
    clearOutlineView();
    showListReading(true);
}

void MivraToolsController::showListReading(bool reading) {
    m_listReading = reading;
    showKeyBoxHint();
}
