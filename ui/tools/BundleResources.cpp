/*
 * Builds a cleaned path to a script, starting from the folder of the running executable, so the
 * working directory has no influence.
 */
#include "ui/tools/BundleResources.h"

#include <QCoreApplication>
#include <QDir>

#include "BuildConfig.h"

QString BundleResources::pathForResource(const QString& name, const QString& type) {
    // A relative scripts folder is joined to the program's folder; an absolute one would be taken
    // as it is.
    const QDir scriptsDir(QDir(QCoreApplication::applicationDirPath())
                              .filePath(QString::fromLocal8Bit(buildconfig::kScriptsDir)));
    // Both placeholders are filled in one pass, so a "%2" inside name stays literal. Nothing
    // checks that the file exists.
    return QDir::cleanPath(scriptsDir.filePath(QStringLiteral("%1.%2").arg(name, type)));
}
