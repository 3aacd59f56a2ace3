// Where a save dialog starts: the user's documents folder when it exists, else the home
// folder, so the dialog never opens on a folder that is not there.
#pragma once

#include <QString>

namespace SaveFolder {

// The folder, with fileName joined to it when one is given.
QString startPath(const QString& fileName = QString());

}  // namespace SaveFolder
