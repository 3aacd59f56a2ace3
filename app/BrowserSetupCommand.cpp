#include "app/BrowserSetupCommand.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace {

using Outcome = BrowserSetup::Outcome;

constexpr std::array<std::pair<Outcome, const char*>, 12> kTexts = {{
    {Outcome::Added, "module added"},
    {Outcome::Updated, "module added in place of an older one of the same name"},
    {Outcome::AlreadyThere, "already set up, nothing changed"},
    {Outcome::Removed, "module removed"},
    {Outcome::NotThere, "module not there, nothing changed"},
    {Outcome::Registered, "can use the key"},
    {Outcome::NotRegistered, "cannot use the key yet: run UKeyTool --setup-browsers"},
    {Outcome::Missing, "the profile's folder does not exist, skipped"},
    {Outcome::Locked,
     "the database is locked by a running program (a browser?): close it and try again; "
     "left as it was"},
    {Outcome::Damaged,
     "the database cannot be read (damaged, or not an NSS database); left as it was"},
    {Outcome::ReadOnly, "the database cannot be written (read-only); left as it was"},
    {Outcome::Failed, "NSS did not make the change"},
}};

const char* textOf(Outcome outcome) {
    for (const auto& [known, text] : kTexts) {
        if (known == outcome) {
            return text;
        }
    }
    return "failed";
}

std::string browserName(const BrowserDatabases::Database& database) {
    if (database.browser == BrowserDatabases::Browser::Chromium) {
        return "Chromium";
    }
    return "Firefox profile '" + database.profile + "'";
}

bool changed(Outcome outcome) {
    return outcome == Outcome::Added || outcome == Outcome::Updated || outcome == Outcome::Removed;
}

}  // namespace

int BrowserSetupCommand::run(BrowserSetup::Action action, const NssModuleDatabase::Module& module,
                             bool json, std::FILE* out) {
    // NSS unloads each database's modules when its context ends; a module with threads of
    // its own may not survive being unloaded, so they stay loaded until this process ends.
    ::setenv("NSS_DISABLE_UNLOAD", "1", 0);
    const BrowserSetup setup(module);
    const std::filesystem::path home = BrowserDatabases::home();
    if (home.empty()) {
        std::fputs("UKeyTool: no home folder, so no browser databases\n", stderr);
        return kFailed;
    }
    const std::vector<BrowserSetup::Result> results = setup.runAll(action, home);
    if (json) {
        writeJson(out, results);
    } else {
        writeText(out, setup, action, results);
    }
    std::fflush(out);
    return status(action, results);
}

int BrowserSetupCommand::status(BrowserSetup::Action action,
                                const std::vector<BrowserSetup::Result>& results) {
    const auto any = [&](auto predicate) {
        return std::any_of(results.begin(), results.end(), predicate);
    };
    if (action == BrowserSetup::Action::Check) {
        return any([](const BrowserSetup::Result& result) {
            return result.outcome == Outcome::Registered;
        })
                   ? 0
                   : kFailed;
    }
    return any([](const BrowserSetup::Result& result) {
        return BrowserSetup::isFailure(result.outcome);
    })
               ? kFailed
               : 0;
}

void BrowserSetupCommand::writeText(std::FILE* out, const BrowserSetup& setup,
                                    BrowserSetup::Action action,
                                    const std::vector<BrowserSetup::Result>& results) {
    std::fprintf(out, "Token module: %s (%s)\n", setup.module().name.c_str(),
                 setup.module().library.c_str());
    bool anyChange = false;
    for (const BrowserSetup::Result& result : results) {
        std::fprintf(out, "%s (%s): %s%s%s\n", browserName(result.database).c_str(),
                     result.database.folder.c_str(), textOf(result.outcome),
                     result.error.empty() ? "" : ", NSS: ", result.error.c_str());
        anyChange = anyChange || changed(result.outcome);
    }
    if (anyChange && action != BrowserSetup::Action::Check) {
        std::fputs("A browser that is running sees the change after a restart.\n", out);
    }
}

void BrowserSetupCommand::writeJson(std::FILE* out,
                                    const std::vector<BrowserSetup::Result>& results) {
    for (const BrowserSetup::Result& result : results) {
        const nlohmann::json line = {
            {"browser", result.database.browser == BrowserDatabases::Browser::Chromium ? "chromium"
                                                                                       : "firefox"},
            {"profile", result.database.profile},
            {"folder", result.database.folder.string()},
            {"outcome", std::string(BrowserSetup::word(result.outcome))},
            {"error", result.error},
        };
        // Names from a file may hold any bytes: replaced rather than refused.
        std::fprintf(out, "%s\n",
                     line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
}
