/*
 * Runs the launcher as a child process, blocks until it ends and sorts the result into success,
 * cancelled or failed. IsLauncherAvailable is a separate query: Run does not call it, and a
 * launcher that cannot start ends as Failed with status -1.
 */
#include "ui/tools/PrivilegedScript.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// pkexec: the user dismissed the authentication dialog or is not authorised.
constexpr int kLauncherNotAuthorised = 126;

}  // namespace

PrivilegedScript::PrivilegedScript(QString launcherPath, QString interpreter)
    : m_launcherPath(std::move(launcherPath)), m_interpreter(std::move(interpreter)) {}

bool PrivilegedScript::IsLauncherAvailable() const {
    const QFileInfo launcher(m_launcherPath);
    return launcher.isFile() && launcher.isExecutable();
}

PrivilegedScript::Result PrivilegedScript::Run(const QString& scriptPath) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments{scriptPath};
    if (!m_interpreter.isEmpty()) {
        // The launcher executes its first argument, so the interpreter has to stand before the
        // script path.
        arguments.prepend(m_interpreter);
    }
    process.start(m_launcherPath, arguments);
    // The password request may take as long as the user needs.
    if (!process.waitForStarted() || !process.waitForFinished(-1) ||
        process.exitStatus() != QProcess::NormalExit) {
        return {Outcome::Failed, -1};
    }
    const int status = process.exitCode();
    if (status == 0) {
        return {Outcome::Success, 0};
    }
    // Exit status 126 gives Cancelled with 126, while a script that exits with 3 gives Failed with
    // 3.
    return {status == kLauncherNotAuthorised ? Outcome::Cancelled : Outcome::Failed, status};
}
