// The communication repair of the main window: runs the bundle script "script.sh" with
// administrator rights. Outcomes go to the system log only; a cancelled password request
// closes the main window, which ends the tool.
#pragma once

#include <QString>

class QWidget;

class RepairTool {
public:
    explicit RepairTool(QString launcherPath);

    void btnRepair(QWidget* mainWindow) const;

private:
    QString m_launcherPath;
};
