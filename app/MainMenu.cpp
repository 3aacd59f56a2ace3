#include "app/MainMenu.h"

#include <QMenu>

MainMenu::MainMenu(QWidget* parent) : QMenuBar(parent) {
    setObjectName(QStringLiteral("Main Menu"));
    QMenu* application = addMenu(QStringLiteral("application"));
    application->menuAction()->setObjectName(QStringLiteral("App Item"));
    m_aboutItem = application->addAction(QStringLiteral("about"));
    application->addSeparator();
    m_quitItem = application->addAction(QString::fromUtf16(u"\u901A\u4FE1\u4FEE\u590D"));
}
