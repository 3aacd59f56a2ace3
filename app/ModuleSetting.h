// The token module the tool starts with: the command line's choice, else the one stored
// under "TokenModule" in the tool's own settings (~/.config/UKeyTool/UKeyTool.conf), else
// the UKey's own token service.
#pragma once

#include <string>

class ModuleSetting {
public:
    ModuleSetting() = delete;

    static constexpr const char* kKey = "TokenModule";

    static std::string choose(const std::string& commandLine);
};
