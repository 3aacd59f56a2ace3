// The browser set-up: adds the token service's PKCS#11 module to the NSS database of each of
// the user's browsers, removes it again, or checks whether each can use it. Each database
// is opened read-only first and written only when something must change, then read again to
// see that NSS wrote it; a locked, damaged or read-only database is left as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/BrowserDatabases.h"
#include "host/NssModuleDatabase.h"

class BrowserSetup {
public:
    enum class Action { Add, Remove, Check };
    enum class Outcome {
        Added,          // the module was added
        Updated,        // a module of that name with another library was replaced
        AlreadyThere,   // nothing changed
        Removed,        //
        NotThere,       // nothing to remove
        Registered,     // the browser can use the module
        NotRegistered,  // it cannot yet
        Missing,        // the profile's folder does not exist (not a failure)
        Locked,         // a program is writing the database
        Damaged,        // NSS cannot read it
        ReadOnly,       // it cannot be written
        Failed,         // NSS refused the change, or did not write it
    };
    struct Result {
        BrowserDatabases::Database database;
        Outcome outcome;
        std::string error;  // NSS's error name, where it gave one
    };

    // module.library as the service names it; "$ORIGIN" is the program's folder.
    explicit BrowserSetup(NssModuleDatabase::Module module);

    const NssModuleDatabase::Module& module() const { return m_module; }
    Result run(Action action, const BrowserDatabases::Database& database) const;
    std::vector<Result> runAll(Action action, const std::filesystem::path& home) const;

    static bool isFailure(Outcome outcome);
    // A stable word for scripts and the window ("added", "locked", ...).
    static std::string_view word(Outcome outcome);
    static std::optional<Outcome> outcomeOf(std::string_view word);
    // The module file's full path, "$ORIGIN" replaced and links followed.
    static std::string installedPath(const std::string& library);

private:
    // What the database lists now, or a failed result.
    struct Listing {
        std::vector<NssModuleDatabase::Module> modules;
        std::optional<Outcome> failure;
        std::string error;
    };
    Listing list(const std::filesystem::path& folder) const;
    bool isOurs(const NssModuleDatabase::Module& listed, bool byName) const;
    bool listsOurs(const std::vector<NssModuleDatabase::Module>& modules, bool byName) const;
    // Outcome when the folder is not there; none when the action goes on.
    std::optional<Outcome> withoutFolder(Action action,
                                         const BrowserDatabases::Database& database) const;
    Result change(Action action, const BrowserDatabases::Database& database, bool replaced) const;

    NssModuleDatabase::Module m_module;
};
