/*
 * Returns a non-empty command-line choice without opening the settings; otherwise reads the stored
 * value, which is empty when the key is absent.
 */
#include "app/ModuleSetting.h"

#include <QSettings>

std::string ModuleSetting::choose(const std::string& commandLine) {
    if (!commandLine.empty()) {
        return commandLine;
    }
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                             QStringLiteral("UKeyTool"), QStringLiteral("UKeyTool"));
    return settings.value(QLatin1String(kKey)).toString().toStdString();
}
