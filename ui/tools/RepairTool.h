// The communication repair of the main window: runs the bundle script "script.sh" with
// administrator rights, then the browser set-up for the user who started the tool. Outcomes
// go to the system log only; a cancelled password request closes the main window, which ends
// the tool.
#pragma once

#include <QString>

class QWidget;

class RepairTool {
public:
    explicit RepairTool(QString launcherPath);

    void btnRepair(QWidget* mainWindow) const;

private:
    static constexpr int kSetUpTimeoutMs = 30000;

    static void setUpBrowsers();

    QString m_launcherPath;
};
