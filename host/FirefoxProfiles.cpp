#include "host/FirefoxProfiles.h"

#include <fstream>
#include <optional>

#include "host/HostText.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxProfileLineBytes = 4096;

bool isProfileGroup(const std::string& header) {
    return header.starts_with("[Profile") && header.ends_with("]");
}

}  // namespace

std::vector<FirefoxProfiles::Profile> FirefoxProfiles::read(const fs::path& iniFile) {
    std::error_code error;
    if (!fs::is_regular_file(iniFile, error) || fs::file_size(iniFile, error) > kMaxFileBytes) {
        return {};
    }
    std::ifstream file(iniFile, std::ios::binary);
    return parse(file, iniFile.parent_path());
}

std::vector<FirefoxProfiles::Profile> FirefoxProfiles::parse(std::istream& ini,
                                                             const fs::path& base) {
    std::vector<Profile> profiles;
    std::optional<Group> group;
    const auto finish = [&] {
        if (group && profiles.size() < kMaxProfiles) {
            if (fs::path folder = folderOf(*group, base); !folder.empty()) {
                profiles.push_back({group->name, std::move(folder)});
            }
        }
        group.reset();
    };
    std::string line;
    size_t total = 0;
    while (total < kMaxFileBytes && std::getline(ini, line)) {
        total += line.size() + 1;
        if (line.size() > kMaxProfileLineBytes) {
            continue;
        }
        line = HostText::trimmed(line);
        if (line.starts_with('[')) {
            finish();
            if (isProfileGroup(line)) {
                group.emplace();
            }
            continue;
        }
        const size_t equals = line.find('=');
        if (!group || equals == std::string::npos) {
            continue;
        }
        const std::string key = HostText::trimmed(line.substr(0, equals));
        const std::string value = HostText::trimmed(line.substr(equals + 1));
        if (key == "Name") {
            group->name = value;
        } else if (key == "Path") {
            group->path = value;
        } else if (key == "IsRelative") {
            group->isRelative = value != "0";
        }
    }
    finish();
    return profiles;
}

fs::path FirefoxProfiles::folderOf(const Group& group, const fs::path& base) {
    if (group.path.empty() || group.path.find('\0') != std::string::npos) {
        return {};
    }
    const fs::path path(group.path);
    if (!group.isRelative) {
        return path.is_absolute() ? path.lexically_normal() : fs::path();
    }
    if (path.is_absolute()) {
        return {};
    }
    const fs::path inside = path.lexically_normal();
    if (inside.empty() || *inside.begin() == "..") {
        return {};
    }
    return base / inside;
}
