// The buttons that check the chosen key and mend its PIN (the status check and the unblock
// with the officer PIN), and the certificate marks that follow the clock.
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "cert/CertSummary.h"
#include "cert/CertValidity.h"
#include "token/CMivraTokenItem.h"
#include "ui/common/CertValidityMark.h"
#include "ui/main/CertTableDataSource.h"
#include "ui/main/MivraToolsController.h"
#include "ui/main/ui_MivraTools.h"

namespace {

// A timer cannot wait longer than this; a change further away is scheduled again then.
constexpr std::time_t kLongestWaitSeconds = 24 * 60 * 60;

}  // namespace

void MivraToolsController::connectCheckActions() {
    m_markTimer = new QTimer(this);
    m_markTimer->setSingleShot(true);
    m_markTimer->setTimerType(Qt::PreciseTimer);
    connect(m_markTimer, &QTimer::timeout, this, &MivraToolsController::repaintMarks);
    connect(m_certTableDataSource, &QAbstractItemModel::modelReset, this,
            &MivraToolsController::scheduleMarkChange);
}

void MivraToolsController::setCheckButtonsEnabled() {
    const TokenItem item = selectedTokenItem();
    m_ui->mBtnSysCheck->setEnabled(item != nullptr);
    m_ui->mBtnInit->setEnabled(item &&
                               UnblockPinOperation::canUnblock(item->GetTokenInfo()->m_devConfig));
    applyTokenLimits();
}

void MivraToolsController::scheduleMarkChange() {
    const std::time_t now = std::time(nullptr);
    std::time_t next = now + kLongestWaitSeconds;
    bool anyChange = false;
    for (int row = 0; row < numberOfRowsInTableView(); ++row) {
        const CertItem cert = certItemAtRow(row);
        const std::time_t change =
            CertValidityMark::now(cert ? *cert->m_summary : CertSummary()).validity().nextChange();
        // Changes already past are skipped, so the wait is at least one second and the timer
        // cannot spin.
        if (change > now) {
            next = std::min(next, change);
            anyChange = true;
        }
    }
    // The capped time alone cannot tell a distant change from none. Stopping also ends a wait left
    // from the previous table.
    if (!anyChange) {
        m_markTimer->stop();
        return;
    }
    // With changes 600 and 5000 seconds away it waits 600; with the nearest three days away it
    // wakes after 24 hours and schedules again.
    m_markTimer->start(std::chrono::seconds(next - now));
}

void MivraToolsController::repaintMarks() {
    const int rows = m_certTableDataSource->rowCount();
    if (rows > 0) {
        // Unlike a model reset, this repaints the rows and keeps the user's selection.
        emit m_certTableDataSource->dataChanged(
            m_certTableDataSource->index(0, 0),
            m_certTableDataSource->index(rows - 1, m_certTableDataSource->columnCount() - 1));
    }
    // The timer is single-shot and dataChanged does not trigger the modelReset connection, so the
    // next wait must be started here.
    scheduleMarkChange();
}
