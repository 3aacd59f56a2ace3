// The token module the tool starts with: the command line's choice, else the one stored
// under "TokenModule" in the tool's own settings (~/.config/UKeyTool/UKeyTool.conf), else
// the UKey's own token service. A choice is an absolute path to a module file or one of the
// words CTokenServiceChoice knows; anything else is refused before it reaches the loader.
#pragma once

#include <cstddef>
#include <string>

class ModuleSetting {
public:
    ModuleSetting() = delete;

    static constexpr const char* kKey = "TokenModule";
    // The longest path the system takes, terminator included.
    static constexpr size_t kMaxPathLength = 4096;
    // A settings file of the tool holds a few short lines.
    static constexpr long long kMaxFileSize = 64 * 1024;

    enum class Refusal {
        None,
        Value,        // the choice is no absolute path to a file nor a known word
        SettingFile,  // the setting file is no regular file of bounded size: not read
    };

    struct Choice {
        std::string module;  // for CTokenServiceChoice::Make; empty: the UKey
        Refusal refusal = Refusal::None;
        bool fromCommandLine = false;
        std::string refused;  // the refused value, or the setting file's path
    };

    static Choice choose(const std::string& commandLine);
    static Choice choose(const std::string& commandLine, const std::string& settingFile);
    static std::string settingFilePath();
    // The refusal in a line for standard error; empty when nothing was refused.
    static std::string refusalText(const Choice& choice);
    // The first characters of a refused value, enough to recognise it.
    static std::string shown(const std::string& value);

private:
    static Choice take(std::string value, bool fromCommandLine);
    static bool isAcceptable(const std::string& value);
};
