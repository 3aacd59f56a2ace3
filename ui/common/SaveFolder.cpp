/*
 * Chooses an existing folder for a save dialog and appends the file name, if any.
 */
#include "ui/common/SaveFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace SaveFolder {

QString startPath(const QString& fileName) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The empty test comes first because QDir takes an empty path for the current directory.
    const QDir folder(!documents.isEmpty() && QDir(documents).exists() ? documents
                                                                       : QDir::homePath());
    return fileName.isEmpty() ? folder.path() : folder.filePath(fileName);
}

}  // namespace SaveFolder
