// The buttons that check the chosen key and mend its PIN: the status check and the unblock
// with the officer PIN.
#include <QPushButton>

#include "token/CMivraTokenItem.h"
#include "ui/main/MivraToolsController.h"
#include "ui/main/ui_MivraTools.h"

void MivraToolsController::connectCheckActions() {
    connect(m_ui->mBtnInit, &QPushButton::clicked, this, &MivraToolsController::btnInitPin);
    connect(m_ui->mBtnSysCheck, &QPushButton::clicked, this, &MivraToolsController::btnSysCheck);
}

void MivraToolsController::setCheckButtonsEnabled() {
    const TokenItem item = selectedTokenItem();
    m_ui->mBtnSysCheck->setEnabled(item != nullptr);
    m_ui->mBtnInit->setEnabled(item &&
                               UnblockPinOperation::canUnblock(item->GetTokenInfo()->m_devConfig));
}
