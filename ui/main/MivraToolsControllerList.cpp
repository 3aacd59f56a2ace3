// The list work: reloads, arrivals and removals of keys run on the thread pool, and their
// redraws are queued on the main thread.
#include <QMetaObject>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>
#include <mutex>
#include <utility>

#include "token/CMivraTokenManager.h"
#include "token/ITokenService.h"
#include "ui/common/DeviceNotifications.h"
#include "ui/common/FocusKeeper.h"
#include "ui/main/CertTableDataSource.h"
#include "ui/main/MivraToolsController.h"
#include "ui/main/ui_MivraTools.h"

namespace {

// See DeviceWatcher: the token service forgets what it cached about the slot.
constexpr uint32_t kCleanCacheAll = 3;
// A plug's or pull's list change that lasts longer is shown by Refresh going off.
constexpr int kSlowSlotChangeMs = 100;

}  // namespace

void MivraToolsController::P11ContextInit() {
    // The first reload may reach the token service before this returns; the service reads
    // the key store directly and needs no context for it.
    static std::once_flag initialised;
    std::call_once(initialised, [] { ITokenService::Current().ContextInit(); });
}

void MivraToolsController::refreshUKey(uint32_t slotID) {
    DeviceNotifications::refreshUKey(slotID);
}

void MivraToolsController::startRefreshTokenList(const QVariantMap& userInfo) {
    const uint32_t slotID = DeviceNotifications::slotID(userInfo);
    holdListForRead();
    m_listWork.async([this, slotID] {
        // List work runs one at a time, so no other reload uses the service meanwhile.
        if (slotID == 0 && m_reinitialiseService.exchange(false)) {
            (void)ITokenService::Current().Reinitialise();
        }
        pTokenList.store(slotID != 0 ? mMivraManag->LoadTokenListWithSlotID_ZEDA(slotID)
                                     : mMivraManag->LoadTokenList_ZEDA());
        onMainThread([this] {
            updateOutlineView();
            // A key that shows the same certificates keeps its rows; their details are
            // read anew.
            m_certTableDataSource->refreshCells();
            releaseListAfterRead();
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
        if (slotID == 0) {
            return;
        }
        onMainThread([this] { beginSlotChange(); });
        pTokenList.store(change(slotID));
        onMainThread([this] {
            updateOutlineView();
            endSlotChange();
        });
    });
}

void MivraToolsController::watchSlotChanges() {
    m_slowSlotChange.setSingleShot(true);
    m_slowSlotChange.setInterval(kSlowSlotChangeMs);
    connect(&m_slowSlotChange, &QTimer::timeout, this, [this] {
        const QScopedValueRollback holdFocus(m_listWorkHoldsFocus, true);
        setListButtonsEnabled(false, false);
    });
}

void MivraToolsController::beginSlotChange() {
    // Refresh goes off only for a change that takes a while: for most plugs and pulls it
    // would be painted off and on again for nothing.
    if (m_slotChanges++ == 0) {
        m_slowSlotChange.start();
    }
}

void MivraToolsController::endSlotChange() {
    if (--m_slotChanges == 0) {
        m_slowSlotChange.stop();
        setListButtonsEnabled(true, false);
    }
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
    // Off until every reload asked for has been shown.
    enabled = enabled && m_listReads == 0;
    m_ui->mBtnRefresh->setEnabled(enabled);
    if (withSystemInfo) {
        m_ui->mBtnSystemInfo->setEnabled(enabled);
    }
    if (enabled) {
        m_focusKeeper->restore();
    }
}

void MivraToolsController::holdListForRead() {
    // At once where an operation that just ended asks, on the window's thread: none of the
    // key buttons may act on the key as it was. The window's first reload is asked before
    // the window is built, and the watcher's on its own thread: theirs are queued, still
    // ahead of the reload's display.
    if (m_ui && QThread::currentThread() == thread()) {
        beginListRead();
    } else {
        onMainThread([this] { beginListRead(); });
    }
}

void MivraToolsController::beginListRead() {
    // The list stays as it is shown until the new one is there.
    const QScopedValueRollback holdFocus(m_listWorkHoldsFocus, true);
    ++m_listReads;
    setListButtonsEnabled(false, true);
    showKeyBoxHint();
}

void MivraToolsController::releaseListAfterRead() {
    --m_listReads;
    setListButtonsEnabled(true, true);
    showKeyBoxHint();
    if (m_listReads == 0 && m_heldKeyOperation) {
        // Started once this reload's display has returned, through the gate as if clicked now.
        // A reload asked for meanwhile keeps it for its own end.
        QTimer::singleShot(0, this, [this] {
            if (m_listReads > 0 || !m_heldKeyOperation) {
                return;
            }
            const std::function<void()> work = std::exchange(m_heldKeyOperation, {});
            // Nothing starts on another key than the one clicked for, which has left the list
            // or is no longer chosen.
            if (selectedSlotID() == m_heldKeySlotID) {
                m_operations.run(work);
            }
        });
    }
}

std::function<void()> MivraToolsController::keyOperation(std::function<void()> work) {
    // A key shown while a reload is pending may be as it was before an operation or a
    // Refresh: nothing acts on it until the reload has been shown. The first click meanwhile
    // is kept for then rather than lost; the operation looks the key up again when it runs.
    return m_operations.guard([this, work = std::move(work)] {
        if (m_listReads == 0) {
            work();
        } else if (!m_heldKeyOperation) {
            m_heldKeyOperation = work;
            m_heldKeySlotID = selectedSlotID();
        }
    });
}
