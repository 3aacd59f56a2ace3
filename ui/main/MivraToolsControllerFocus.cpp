// Where the keyboard focus goes when the control that had it is disabled or a dialog closes.
#include "ui/common/FocusKeeper.h"
#include "ui/main/MivraToolsController.h"
#include "ui/main/ui_MivraTools.h"

void MivraToolsController::keepFocus() {
    m_focusKeeper = new FocusKeeper(this, [this] { return focusFallback(); });
}

QWidget* MivraToolsController::focusFallback() const {
    if (m_ui->certTableView->model()->rowCount() > 0 && m_ui->certTableView->isVisible()) {
        return m_ui->certTableView;
    }
    return m_ui->cboxSelectedUkey;
}
