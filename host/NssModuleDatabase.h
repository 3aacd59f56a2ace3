// One NSS database folder (sql: format) opened through NSS's own library for the life of the
// object, with the PKCS#11 modules it lists. NSS is one state per process, and a module
// added or deleted goes to the database NSS was first initialised with: so only one database
// is open at a time in the process (the others wait), each in a context of its own that is
// shut down when the object goes.
//
// Opening a database loads the modules it lists into the process, as NSS always does.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

struct NSSInitContextStr;

class NssModuleDatabase {
public:
    struct Module {
        std::string name;
        std::string library;
    };

    NssModuleDatabase(const std::filesystem::path& folder, bool writable);
    ~NssModuleDatabase();
    NssModuleDatabase(const NssModuleDatabase&) = delete;
    NssModuleDatabase& operator=(const NssModuleDatabase&) = delete;

    bool isOpen() const { return m_context != nullptr; }
    // NSS's name of the last error (for example "SEC_ERROR_BAD_DATABASE").
    const std::string& error() const { return m_error; }

    // The modules the database lists besides NSS's own, also those that did not load.
    std::vector<Module> modules() const;
    // False with error() set when NSS refuses; a module of that name is replaced.
    bool add(const Module& module);
    bool remove(const std::string& name);

private:
    void takeError();

    std::unique_lock<std::mutex> m_lock;
    NSSInitContextStr* m_context = nullptr;
    std::string m_error;
};
