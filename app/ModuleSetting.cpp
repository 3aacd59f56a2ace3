/*
 * Picks the module to start with and checks it before handing it on. A non-empty command line
 * value decides alone: even when it is refused, the setting file is not consulted. Values from
 * both sources pass through the same check. A refusal leaves the module empty, just as no choice
 * does, so a caller has to look at the refusal field to tell the two apart.
 */
#include "app/ModuleSetting.h"

#include <sys/stat.h>

#include <QSettings>
#include <QStandardPaths>

#include "token/CTokenServiceChoice.h"

namespace {

constexpr size_t kShownLength = 80;

// Follows symbolic links, so a link to a regular file passes; a size of exactly 65536 bytes still
// does.
bool IsBoundedRegularFile(const std::string& path) {
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size <= ModuleSetting::kMaxFileSize;
}

}  // namespace

ModuleSetting::Choice ModuleSetting::choose(const std::string& commandLine) {
    return choose(commandLine, settingFilePath());
}

ModuleSetting::Choice ModuleSetting::choose(const std::string& commandLine,
                                            const std::string& settingFile) {
    if (!commandLine.empty()) {
        return take(commandLine, true);
    }
    struct stat info = {};
    if (stat(settingFile.c_str(), &info) != 0) {
        return {};  // no setting file: the UKey
    }
    // A FIFO would block the start, a huge file fill the memory.
    if (!IsBoundedRegularFile(settingFile)) {
        return {std::string(), Refusal::SettingFile, false, settingFile};
    }
    const QSettings settings(QString::fromStdString(settingFile), QSettings::IniFormat);
    // A missing key gives an empty string, which counts as no choice and not as a refusal.
    return take(settings.value(QLatin1String(kKey)).toString().toStdString(), false);
}

std::string ModuleSetting::settingFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
           "/UKeyTool/UKeyTool.conf";
}

ModuleSetting::Choice ModuleSetting::take(std::string value, bool fromCommandLine) {
    // The empty test comes first because isAcceptable calls front(), which is undefined on an
    // empty string.
    if (value.empty() || isAcceptable(value)) {
        return {std::move(value), Refusal::None, fromCommandLine, std::string()};
    }
    return {std::string(), Refusal::Value, fromCommandLine, std::move(value)};
}

bool ModuleSetting::isAcceptable(const std::string& value) {
    if (value == CTokenServiceChoice::kMaker || value == CTokenServiceChoice::kProxy) {
        return true;
    }
    // Absolute, so the loader never searches for it; a regular file, so it never blocks.
    struct stat info = {};
    // At most 4095 bytes pass, leaving room for the terminator. With a NUL inside, stat would
    // check only the part before it.
    return value.front() == '/' && value.size() < kMaxPathLength &&
           value.find('\0') == std::string::npos && stat(value.c_str(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

std::string ModuleSetting::refusalText(const Choice& choice) {
    const std::string source = choice.fromCommandLine ? "--module" : std::string(kKey) + "=";
    switch (choice.refusal) {
        case Refusal::None:
            return std::string();
        case Refusal::Value:
            return "UKeyTool: module '" + shown(choice.refused) + "' (" + source +
                   ") refused: give the absolute path of a module file, or 'p11-kit-proxy' or "
                   "'maker'";
        case Refusal::SettingFile:
            return "UKeyTool: setting file " + shown(choice.refused) +
                   " not read: it is no regular file of at most " +
                   std::to_string(kMaxFileSize / 1024) + " KiB";
    }
    return std::string();
}

std::string ModuleSetting::shown(const std::string& value) {
    if (value.size() <= kShownLength) {
        return value;
    }
    // Cut at a character's start, so that the text stays UTF-8.
    size_t end = kShownLength;
    // If a two-byte character fills bytes 79 and 80, value[80] is a continuation byte, so the cut
    // moves back to 79 and drops the character whole.
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) {
        --end;
    }
    return value.substr(0, end) + "...";
}
