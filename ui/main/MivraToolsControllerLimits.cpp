// What the chosen token's own flags forbid: its buttons disabled, each with the reason.
#include <QPushButton>

#include "contract/XOVLocalized.h"
#include "token/CMivraTokenItem.h"
#include "ui/main/MivraToolsController.h"
#include "ui/main/TokenLimits.h"
#include "ui/main/ui_MivraTools.h"

void MivraToolsController::applyTokenLimits() {
    const TokenItem item = selectedTokenItem();
    const TokenLimits limits =
        item ? TokenLimits(item->GetTokenInfo()->m_devConfig) : TokenLimits();
    const auto reason = [this](const char* key) {
        return XOVLocalized::localizedStringForKey(QLatin1String(key), _lang);
    };
    // A reason another rule gave stays; one of these goes with its limit.
    const auto limit = [&reason](QPushButton* button, bool allowed, const char* reasonKey) {
        if (!allowed) {
            button->setEnabled(false);
            button->setToolTip(reason(reasonKey));
        } else if (button->toolTip() == reason(TokenLimits::kWriteProtectedKey) ||
                   button->toolTip() == reason(TokenLimits::kNoLoginKey)) {
            button->setToolTip(QString());
        }
    };
    for (QPushButton* button : {m_ui->mBtnDeleteCert, m_ui->mBtnClearKeyInfo}) {
        limit(button, limits.writes(), TokenLimits::kWriteProtectedKey);
    }
    // Without a PIN there is nothing to change, whether the token takes writes or not.
    limit(m_ui->mBtnChangePin, limits.writes() && limits.usesPin(),
          limits.usesPin() ? TokenLimits::kWriteProtectedKey : TokenLimits::kNoLoginKey);
    for (QPushButton* button : {m_ui->mBtnVerifyPin, m_ui->mBtnInit}) {
        limit(button, limits.usesPin(), TokenLimits::kNoLoginKey);
    }
}
