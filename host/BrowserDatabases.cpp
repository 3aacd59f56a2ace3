/*
 * Lists where a user's browsers keep their certificate databases and tells whether a browser's
 * program is on the PATH. The two answers are independent: find does not check that the Chromium
 * folder exists, and isInstalled looks at no database. An unknown home is an empty path, for which
 * find returns an empty list.
 */
#include "host/BrowserDatabases.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <span>
#include <string_view>

#include "host/FirefoxProfiles.h"

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 4> kChromiumPrograms = {"chromium", "chromium-browser",
                                                          "google-chrome", "google-chrome-stable"};
constexpr std::array<const char*, 2> kFirefoxPrograms = {"firefox", "firefox-esr"};

bool onPath(std::span<const char* const> programs) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const size_t colon = folders.find(':');
        const fs::path folder(std::string(folders.substr(0, colon)));
        // Without a colon the rest is the last folder, and the emptied view ends the loop:
        // "/usr/bin:/bin" gives /usr/bin, then /bin.
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        for (const char* program : programs) {
            const fs::path file = folder / program;
            // Empty and relative entries are skipped, so the result does not depend on the working
            // directory.
            if (folder.is_absolute() && ::access(file.c_str(), X_OK) == 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

fs::path BrowserDatabases::home() {
    // An unset, empty or relative HOME falls through to the user's password entry.
    if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute()) {
        return home;
    }
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? fs::path(entry->pw_dir) : fs::path();
}

std::vector<BrowserDatabases::Database> BrowserDatabases::find(const fs::path& home) {
    std::vector<Database> databases;
    if (home.empty()) {
        return databases;
    }
    databases.push_back({Browser::Chromium, {}, home / ".pki" / "nssdb"});
    for (FirefoxProfiles::Profile& profile :
         FirefoxProfiles::read(home / ".mozilla" / "firefox" / "profiles.ini")) {
        databases.push_back({Browser::Firefox, std::move(profile.name), std::move(profile.folder)});
    }
    return databases;
}

bool BrowserDatabases::isInstalled(Browser browser) {
    return browser == Browser::Chromium ? onPath(kChromiumPrograms) : onPath(kFirefoxPrograms);
}
