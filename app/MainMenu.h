// The application menu, titled with the tool's name: "About" (F1), the communication repair
// (kept in quitItem; the delegate wires it to the restart action) and Quit (Ctrl+Q). Its
// texts are in the current language and follow it. On another maker's module the repair is
// disabled and says why.
#pragma once

#include <QMenuBar>

class QAction;
class QMenu;

class MainMenu : public QMenuBar {
    Q_OBJECT

public:
    explicit MainMenu(QWidget* parent = nullptr);

    QAction* quitItem() const { return m_quitItem; }
    QAction* aboutItem() const { return m_aboutItem; }
    QAction* exitItem() const { return m_exitItem; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retitle();

    QMenu* m_application;
    QAction* m_aboutItem;
    QAction* m_quitItem;
    QAction* m_exitItem;
};
