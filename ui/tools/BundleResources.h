// Files installed with the program: NAME.TYPE in the scripts folder of the build settings,
// found from the program's own folder.
#pragma once

#include <QString>

class BundleResources {
public:
    BundleResources() = delete;

    static QString pathForResource(const QString& name, const QString& type);
};
