// Runs a shell script with administrator rights through the system's launcher: pkexec SCRIPT
// for the installed, root-owned scripts that the polkit action names, pkexec /bin/sh SCRIPT
// from the build tree. Handed over as an argument vector, so the script path is never parsed
// by a shell.
#pragma once

#include <QString>

#include "BuildConfig.h"

class PrivilegedScript {
public:
    enum class Outcome { Success, Cancelled, Failed };

    struct Result {
        Outcome outcome;
        int status;  // the launcher's exit status, or -1 when it did not run
    };

    // An empty interpreter runs the script as the launcher's program.
    explicit PrivilegedScript(QString launcherPath, QString interpreter = QString::fromLocal8Bit(
                                                        buildconfig::kScriptInterpreter));

    // True when the launcher exists and may be executed.
    bool IsLauncherAvailable() const;
    // Blocks until the script ends. The launcher's "dismissed or not authorised" status
    // counts as cancelled.
    Result Run(const QString& scriptPath) const;

private:
    QString m_launcherPath;
    QString m_interpreter;
};
