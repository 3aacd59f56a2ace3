// What the system check reads of the machine: the operating system's name and version, and
// the default web browser's name and version as the desktop and the package manager report
// them. Helper programs run with an argument vector and a time limit.
#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

class SystemEnvironment {
public:
    struct Browser {
        QString name;     // empty when no default browser is found
        QString version;  // empty when not found
    };
    struct DesktopEntry {
        QString name;
        QString exec;
    };

    // For example "Debian GNU/Linux 12 (bookworm)".
    static QString GetSystemsVersion();
    static Browser GetBroswerVersion();
    // Name and Exec of a desktop file's main group (the untranslated Name).
    static DesktopEntry readDesktopEntry(QIODevice& file);

private:
    // Standard output of the program, trimmed; empty when it fails or takes too long.
    static QString run(const QString& program, const QStringList& arguments);
    // The version of the Debian package that holds the program.
    static QString packageVersion(const QString& program);
};
