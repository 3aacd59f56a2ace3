#include "host/BrowserSetup.h"

#include <algorithm>
#include <utility>

#include "host/HostText.h"

#include "host/DatabaseFiles.h"

namespace fs = std::filesystem;

BrowserSetup::BrowserSetup(NssModuleDatabase::Module module) : m_module(std::move(module)) {
    m_module.library = installedPath(m_module.library);
}

std::vector<BrowserSetup::Result> BrowserSetup::runAll(Action action, const fs::path& home) const {
    std::vector<Result> results;
    for (const BrowserDatabases::Database& database : BrowserDatabases::find(home)) {
        results.push_back(run(action, database));
    }
    return results;
}

BrowserSetup::Result BrowserSetup::run(Action action,
                                       const BrowserDatabases::Database& database) const {
    if (const std::optional<Outcome> outcome = withoutFolder(action, database)) {
        return {database, *outcome, {}};
    }
    const DatabaseFiles files(database.folder);
    if (files.isLocked()) {
        return {database, Outcome::Locked, {}};
    }
    if (action != Action::Check && !files.isWritable()) {
        return {database, Outcome::ReadOnly, {}};
    }
    const Listing before = files.exists() ? list(database.folder) : Listing{};
    if (before.failure) {
        return {database, *before.failure, before.error};
    }
    switch (action) {
        case Action::Check:
            return {database,
                    listsOurs(before.modules, false) ? Outcome::Registered : Outcome::NotRegistered,
                    {}};
        case Action::Add:
            if (listsOurs(before.modules, false)) {
                return {database, Outcome::AlreadyThere, {}};
            }
            return change(action, database, listsOurs(before.modules, true));
        case Action::Remove:
            if (!listsOurs(before.modules, true)) {
                return {database, Outcome::NotThere, {}};
            }
            return change(action, database, false);
    }
    return {database, Outcome::Failed, {}};
}

std::optional<BrowserSetup::Outcome> BrowserSetup::withoutFolder(
    Action action, const BrowserDatabases::Database& database) const {
    std::error_code error;
    if (fs::is_directory(database.folder, error)) {
        return std::nullopt;
    }
    if (database.browser == BrowserDatabases::Browser::Firefox) {
        return Outcome::Missing;
    }
    if (action == Action::Check) {
        return Outcome::NotRegistered;
    }
    if (action == Action::Remove) {
        return Outcome::NotThere;
    }
    // Chromium makes its database when it first needs one; the set-up makes it now.
    fs::create_directories(database.folder, error);
    fs::permissions(database.folder, fs::perms::owner_all, error);
    if (error || fs::is_symlink(database.folder)) {
        return Outcome::Failed;
    }
    return std::nullopt;
}

BrowserSetup::Result BrowserSetup::change(Action action, const BrowserDatabases::Database& database,
                                          bool replaced) const {
    std::string error;
    {
        NssModuleDatabase writable(database.folder, true);
        if (!writable.isOpen()) {
            return {database, Outcome::Failed, writable.error()};
        }
        bool done = true;
        if (action == Action::Add) {
            done = writable.add(m_module);
        } else {
            for (const NssModuleDatabase::Module& listed : writable.modules()) {
                if (isOurs(listed, true)) {
                    done = writable.remove(listed.name) && done;
                }
            }
        }
        if (!done) {
            return {database, Outcome::Failed, writable.error()};
        }
    }
    // NSS does not say when it could not write its module list: read it back.
    const Listing after = list(database.folder);
    const bool listed = listsOurs(after.modules, action == Action::Remove);
    if (after.failure || listed != (action == Action::Add)) {
        return {database, Outcome::Failed, after.error};
    }
    if (action == Action::Remove) {
        return {database, Outcome::Removed, {}};
    }
    return {database, replaced ? Outcome::Updated : Outcome::Added, {}};
}

BrowserSetup::Listing BrowserSetup::list(const fs::path& folder) const {
    const NssModuleDatabase database(folder, false);
    if (!database.isOpen()) {
        return {{}, Outcome::Damaged, database.error()};
    }
    return {database.modules(), std::nullopt, {}};
}

bool BrowserSetup::isOurs(const NssModuleDatabase::Module& listed, bool byName) const {
    return (byName && listed.name == m_module.name) ||
           HostText::resolved(listed.library) == fs::path(m_module.library);
}

bool BrowserSetup::listsOurs(const std::vector<NssModuleDatabase::Module>& modules,
                             bool byName) const {
    return std::any_of(
        modules.begin(), modules.end(),
        [&](const NssModuleDatabase::Module& listed) { return isOurs(listed, byName); });
}
