// The application's delegate: shows the main window when launching has finished, releases
// the single-instance lock when the application terminates, and offers the restart action
// (communication repair with administrator rights, then a fresh start of the tool).
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "ui/common/BackgroundQueue.h"

class InstanceBeacon;
class MivraToolsController;

class AppDelegate : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QString lockPath;
        QString launcherPath;     // runs the repair scripts with administrator rights
        QString relaunchProgram;  // started again after a successful restart repair
    };

    explicit AppDelegate(Settings settings, QObject* parent = nullptr);
    ~AppDelegate() override;

    // A note for the window's status line: a text key and its argument.
    void setStartNote(const char* key, const QString& argument);
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    void ShowMenu();
    void menuRestartMonitor();
    // Shows the About tab of the window (the menu's About, F1).
    void showAbout();

    MivraToolsController* mivraToolsController() const { return m_mivraToolsController.get(); }

private:
    void ShowRestartFailure() const;

    Settings m_settings;
    const char* m_startNoteKey = nullptr;
    QString m_startNoteArgument;
    std::unique_ptr<MivraToolsController> m_mivraToolsController;
    // Brings the window to the front when the tool is started again.
    std::unique_ptr<InstanceBeacon> m_beacon;
    bool m_restartRequested = false;
    // Work started for the window's first showing; waited for when the delegate goes, so
    // that the process's exit never pulls libraries from under it.
    BackgroundQueue m_startWork;
};
