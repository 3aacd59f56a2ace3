/*
 * Builds the menu with empty titles and fills them in through retitle, which runs once at
 * construction and again on each language change, so the texts are set in one place.
 */
#include "app/MainMenu.h"

#include <QEvent>
#include <QMenu>

#include "contract/XOVLocalized.h"

MainMenu::MainMenu(QWidget* parent) : QMenuBar(parent) {
    setObjectName(QStringLiteral("Main Menu"));
    m_application = addMenu(QString());
    m_application->menuAction()->setObjectName(QStringLiteral("App Item"));
    m_aboutItem = m_application->addAction(QString());
    m_aboutItem->setShortcut(QKeySequence(Qt::Key_F1));
    m_application->addSeparator();
    m_quitItem = m_application->addAction(QString());
    m_application->addSeparator();
    m_exitItem = m_application->addAction(QString());
    m_exitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Comes last because retitle writes through all four pointers.
    retitle();
}

void MainMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retitle();
    }
    // Passed on for every event type, so the menu bar still does its own handling of style, font
    // and language changes.
    QMenuBar::changeEvent(event);
}

void MainMenu::retitle() {
    const QString lang = XOVLocalized::GetLanguage(QStringLiteral("langId"));
    const auto text = [&lang](const char* key) {
        return XOVLocalized::localizedStringForKey(QLatin1String(key), lang);
    };
    m_application->setTitle(text(XOV_KEY("Menu_Application")));
    m_aboutItem->setText(text(XOV_KEY("Menu_About")));
    m_quitItem->setText(text(XOV_KEY("Menu_Repair")));
    m_exitItem->setText(text(XOV_KEY("Menu_Quit")));
}
