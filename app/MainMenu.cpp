/*
 * Creates the menu's actions once with empty texts, then sets their texts in one function that
 * both the constructor and a language change call. That function dereferences the menu and its
 * actions, so it may run only after they have been added. It also decides whether the repair is
 * enabled, so that state is refreshed together with the texts.
 */
#include "app/MainMenu.h"

#include <QEvent>
#include <QMenu>

#include "contract/XOVLocalized.h"
#include "token/ITokenService.h"
#include "ui/common/TokenWords.h"

MainMenu::MainMenu(QWidget* parent) : QMenuBar(parent) {
    setObjectName(QStringLiteral("Main Menu"));
    m_application = addMenu(QString());
    m_application->menuAction()->setObjectName(QStringLiteral("App Item"));
    m_aboutItem = m_application->addAction(QString());
    m_aboutItem->setShortcut(QKeySequence(Qt::Key_F1));
    m_application->addSeparator();
    m_quitItem = m_application->addAction(QString());
    // A disabled repair says why when pointed at.
    m_application->setToolTipsVisible(true);
    m_application->addSeparator();
    m_exitItem = m_application->addAction(QString());
    m_exitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    retitle();
}

void MainMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retitle();
    }
    // The base class gets the language event too, after the titles have changed.
    QMenuBar::changeEvent(event);
}

void MainMenu::retitle() {
    const QString lang = XOVLocalized::GetLanguage(QStringLiteral("langId"));
    const auto text = [&lang](const char* key) {
        return TokenWords::localizedStringForKey(QLatin1String(key), lang);
    };
    m_application->setTitle(text(XOV_KEY("Menu_Application")));
    m_aboutItem->setText(text(XOV_KEY("Menu_About")));
    m_quitItem->setText(text(XOV_KEY("Menu_Repair")));
    // The repair restarts the tool's own token service, which another maker's module is not.
    const bool ownService = !ITokenService::Current().IsStandard();
    m_quitItem->setEnabled(ownService);
    // An empty reason clears one set by an earlier call; the tool tip then falls back to the
    // action's text.
    const QString reason = ownService ? QString() : text(XOV_KEY("Unsupported_Repair"));
    m_quitItem->setToolTip(reason);
    m_quitItem->setStatusTip(reason);
    m_exitItem->setText(text(XOV_KEY("Menu_Quit")));
}
