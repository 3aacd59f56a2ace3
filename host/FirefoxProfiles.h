// The profiles that Firefox lists in its profiles.ini: each [ProfileN] group's name and
// folder, relative to the ini file's folder (IsRelative=1) or absolute. The file is outside
// input: it is read up to a size, a relative folder may not leave the ini's folder, and
// only so many profiles are taken.
#pragma once

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

class FirefoxProfiles {
public:
    static constexpr size_t kMaxFileBytes = 256 * 1024;
    static constexpr size_t kMaxProfiles = 64;

    struct Profile {
        std::string name;
        std::filesystem::path folder;
    };

    // The profiles of `iniFile` (none when it is missing or not a regular file).
    static std::vector<Profile> read(const std::filesystem::path& iniFile);
    // The profiles of an ini text whose relative folders lie under `base`.
    static std::vector<Profile> parse(std::istream& ini, const std::filesystem::path& base);

private:
    struct Group {
        std::string name;
        std::string path;
        bool isRelative = true;
    };
    // The group's folder, or an empty path when it has none or a relative one leaves `base`.
    static std::filesystem::path folderOf(const Group& group, const std::filesystem::path& base);
};
