// Small helpers for what host/ reads of the machine: text lines of configuration files and
// file paths compared after following their links.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class HostText {
public:
    HostText() = delete;

    // Without blanks, tabs and carriage returns at either end.
    static std::string trimmed(std::string_view text);
    // The path with its links followed as far as it exists; spelled plainly where it does not.
    static std::filesystem::path resolved(const std::filesystem::path& path);
};
