// The application menu: "application" with "about", a separator and the communication
// repair "通信修复" (kept in quitItem; the delegate wires it to the restart action).
#pragma once

#include <QMenuBar>

class QAction;

class MainMenu : public QMenuBar {
    Q_OBJECT

public:
    explicit MainMenu(QWidget* parent = nullptr);

    QAction* quitItem() const { return m_quitItem; }
    QAction* aboutItem() const { return m_aboutItem; }

private:
    QAction* m_quitItem;
    QAction* m_aboutItem;
};
