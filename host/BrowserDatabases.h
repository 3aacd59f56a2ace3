// The NSS databases of the user's browsers: Chromium's ~/.pki/nssdb (where it would be, also
// when it does not exist yet) and the database folder of every Firefox profile that
// ~/.mozilla/firefox/profiles.ini lists; and whether each browser is installed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class BrowserDatabases {
public:
    enum class Browser { Chromium, Firefox };
    struct Database {
        Browser browser;
        std::string profile;  // the Firefox profile's name; empty for Chromium
        std::filesystem::path folder;
    };

    // The user's home folder: $HOME, else the password database's.
    static std::filesystem::path home();
    static std::vector<Database> find(const std::filesystem::path& home);
    // A program of the browser is on the PATH.
    static bool isInstalled(Browser browser);
};
