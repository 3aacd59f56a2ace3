/*
 * Collects the system name from Qt and the browser's data in a chain: xdg-settings names the
 * desktop file, that file gives the browser's name and command, and dpkg-query finds the package
 * of the program and its version. A break before the desktop file is read gives an empty Browser;
 * a later one costs just the version.
 */
#include "ui/tools/SystemEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// The limit holds for each helper. A browser lookup runs up to three in turn, so it can block the
// caller for about nine seconds.
constexpr int kProgramTimeoutMs = 3000;
const QString kMainGroup = QStringLiteral("[Desktop Entry]");

}  // namespace

QString SystemEnvironment::GetSystemsVersion() {
    return QSysInfo::prettyProductName();
}

SystemEnvironment::Browser SystemEnvironment::GetBroswerVersion() {
    const QString desktopFile = run(QStringLiteral("xdg-settings"),
                                    {QStringLiteral("get"), QStringLiteral("default-web-browser")});
    // A file name only: the answer must not lead the lookup out of the applications folders.
    if (!desktopFile.endsWith(QLatin1String(".desktop")) ||
        desktopFile.contains(QLatin1Char('/'))) {
        return {};
    }
    // locate() gives an empty path when the file is not found; opening then fails and the lookup
    // ends below.
    QFile file(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopFile));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const DesktopEntry entry = readDesktopEntry(file);
    // The command is split with its quotes respected, and its first word is the program:
    // "/usr/bin/firefox %u" gives "/usr/bin/firefox".
    const QStringList command = QProcess::splitCommand(entry.exec);
    const QString program =
        command.isEmpty() ? QString() : QStandardPaths::findExecutable(command.first());
    return {entry.name, program.isEmpty() ? QString() : packageVersion(program)};
}

SystemEnvironment::DesktopEntry SystemEnvironment::readDesktopEntry(QIODevice& file) {
    DesktopEntry entry;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as the desktop actions, have Name and Exec lines of their own, so
            // each group header switches reading on or off.
            inMainGroup = line == kMainGroup;
        } else if (inMainGroup && line.startsWith(QLatin1String("Name="))) {
            entry.name = line.mid(5).trimmed();
        } else if (inMainGroup && line.startsWith(QLatin1String("Exec="))) {
            entry.exec = line.mid(5).trimmed();
        }
    }
    return entry;
}

QString SystemEnvironment::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments, QIODevice::ReadOnly);
    // This also returns false when the program could not be started; the result is then empty as
    // well.
    if (!process.waitForFinished(kProgramTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString SystemEnvironment::packageVersion(const QString& program) {
    // "package: /path" (or "package1, package2: /path").
    const QString owner = run(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), program});
    // "firefox-esr: /usr/bin/firefox-esr" gives "firefox-esr", and "a, b: /path" gives "a". When
    // no package owns the program, the text is empty.
    const QString package = owner.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(','), 0, 0);
    if (package.isEmpty()) {
        return {};
    }
    // No shell is involved, so ${Version} reaches dpkg-query unchanged and is filled in there.
    return run(QStringLiteral("dpkg-query"),
               {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), package.trimmed()});
}
