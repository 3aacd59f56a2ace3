// Files installed beside the program: <program folder>/../share/ukeytool/NAME.TYPE.
#pragma once

#include <QString>

class BundleResources {
public:
    BundleResources() = delete;

    static QString pathForResource(const QString& name, const QString& type);
};
