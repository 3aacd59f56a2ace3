// A stand-in for the administrator-rights launcher: records its arguments, one per line,
// and exits with the status it was made with.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class FakeLauncher {
public:
    explicit FakeLauncher(int exitStatus) {
        QFile script(path());
        script.open(QIODevice::WriteOnly);
        script.write(
            QStringLiteral(
                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexit %2\n")
                .arg(m_dir.filePath(QStringLiteral("args")))
                .arg(exitStatus)
                .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path() const { return m_dir.filePath(QStringLiteral("launcher")); }

    QStringList arguments() const {
        QFile args(m_dir.filePath(QStringLiteral("args")));
        if (!args.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
};
