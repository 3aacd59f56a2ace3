// Runs a shell script with administrator rights through the system's launcher
// (pkexec /bin/sh SCRIPT), handed over as an argument vector so that the script path is
// never parsed by a shell.
#pragma once

#include <QString>

class PrivilegedScript {
public:
    enum class Outcome { Success, Cancelled, Failed };

    struct Result {
        Outcome outcome;
        int status;  // the launcher's exit status, or -1 when it did not run
    };

    explicit PrivilegedScript(QString launcherPath);

    // True when the launcher exists and may be executed.
    bool IsLauncherAvailable() const;
    // Blocks until the script ends. The launcher's "dismissed or not authorised" status
    // counts as cancelled.
    Result Run(const QString& scriptPath) const;

private:
    QString m_launcherPath;
};
