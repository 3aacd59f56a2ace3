#include "host/P11KitModules.h"

#include <algorithm>
#include <fstream>

#include "host/HostText.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxModuleLineBytes = 4096;
constexpr std::string_view kModuleKey = "module:";

}  // namespace

std::vector<fs::path> P11KitModules::folders(const fs::path& home) {
    std::vector<fs::path> found = {UKEY_P11KIT_PACKAGE_MODULES, "/etc/pkcs11/modules"};
    if (!home.empty()) {
        found.push_back(home / ".config" / "pkcs11" / "modules");
    }
    return found;
}

std::vector<P11KitModules::Module> P11KitModules::registered(const std::vector<fs::path>& folders) {
    std::vector<Module> modules;
    size_t files = 0;
    for (const fs::path& folder : folders) {
        std::error_code error;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            const fs::path& file = entry->path();
            if (++files > kMaxFiles) {
                return modules;
            }
            if (file.extension() != ".module" || !entry->is_regular_file(error) ||
                entry->file_size(error) > kMaxFileBytes) {
                continue;
            }
            std::ifstream text(file, std::ios::binary);
            if (fs::path library = libraryOf(text); !library.empty()) {
                modules.push_back({file.stem().string(), std::move(library)});
            }
        }
    }
    return modules;
}

bool P11KitModules::lists(const std::vector<Module>& modules, const fs::path& library) {
    const fs::path wanted = HostText::resolved(library);
    return std::any_of(modules.begin(), modules.end(), [&](const Module& module) {
        return HostText::resolved(module.library) == wanted;
    });
}

fs::path P11KitModules::libraryOf(std::istream& text) {
    std::string line;
    size_t total = 0;
    while (total < kMaxFileBytes && std::getline(text, line)) {
        total += line.size() + 1;
        const std::string entry = HostText::trimmed(line);
        if (entry.size() > kMaxModuleLineBytes || !entry.starts_with(kModuleKey)) {
            continue;
        }
        const fs::path library(
            HostText::trimmed(std::string_view(entry).substr(kModuleKey.size())));
        if (library.empty()) {
            return {};
        }
        return library.is_absolute() ? library : fs::path(UKEY_P11KIT_MODULE_PATH) / library;
    }
    return {};
}
