#include "ui/tools/BundleResources.h"

#include <QCoreApplication>
#include <QDir>

QString BundleResources::pathForResource(const QString& name, const QString& type) {
    const QDir programDir(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(
        programDir.filePath(QStringLiteral("../share/ukeytool/%1.%2").arg(name, type)));
}
