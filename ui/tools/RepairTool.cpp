/*
 * Runs the repair script with administrator rights and afterwards registers the module with the
 * user's browsers. btnRepair blocks until the launcher ends, logs success or failure, and calls
 * setUpBrowsers after either; a cancelled run closes the main window and skips that step.
 */
#include "ui/tools/RepairTool.h"

#include <syslog.h>

#include <QWidget>
#include <cerrno>
#include <cstdio>

#include "ui/tools/BundleResources.h"
#include "ui/tools/PrivilegedScript.h"
#include "ui/tools/WebLoginCheck.h"

RepairTool::RepairTool(QString launcherPath) : m_launcherPath(std::move(launcherPath)) {}

void RepairTool::btnRepair(QWidget* mainWindow) const {
    const QByteArray scriptPath =
        BundleResources::pathForResource(QStringLiteral("script"), QStringLiteral("sh"))
            .toLocal8Bit();
    const PrivilegedScript launcher(m_launcherPath);
    if (!launcher.IsLauncherAvailable()) {
        // The run is still attempted; it fails on its own below.
        syslog(LOG_ERR, "Create error: %i\n", ENOENT);
    }
    std::printf("uninstall tool <sh = %s>", scriptPath.constData());
    std::fflush(stdout);

    const PrivilegedScript::Result result = launcher.Run(QString::fromLocal8Bit(scriptPath));
    switch (result.outcome) {
        case PrivilegedScript::Outcome::Success:
            syslog(LOG_NOTICE, "msg :%s", "Uninstall sucessful");
            break;
        case PrivilegedScript::Outcome::Cancelled:
            mainWindow->close();
            break;
        case PrivilegedScript::Outcome::Failed:
            syslog(LOG_ERR, "Uninstall error: %i\n", result.status);
            break;
    }
    // A failed script, even one whose launcher did not run (status -1), does not stop the browser
    // set-up, which needs no administrator rights.
    if (result.outcome != PrivilegedScript::Outcome::Cancelled) {
        setUpBrowsers();
    }
}

// Blocks for up to kSetUpTimeoutMs, 30 seconds. A timeout gives an empty list, so nothing is
// logged then.
void RepairTool::setUpBrowsers() {
    // As the user who started the tool, not as root: the databases are the user's.
    const std::vector<BrowserSetup::Result> results =
        WebLoginCheck::runAndWait(BrowserSetup::Action::Add, kSetUpTimeoutMs);
    for (const BrowserSetup::Result& result : results) {
        // The %s takes no length, so the text that word() returns must end in a null character.
        syslog(BrowserSetup::isFailure(result.outcome) ? LOG_ERR : LOG_NOTICE,
               "browser set-up %s: %s", result.database.folder.c_str(),
               BrowserSetup::word(result.outcome).data());
    }
}
