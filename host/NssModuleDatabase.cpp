#include "host/NssModuleDatabase.h"

#include <nss.h>
#include <prerror.h>
#include <secmod.h>

namespace {

std::mutex& processLock() {
    static std::mutex lock;
    return lock;
}

void collect(const SECMODModuleList* list, std::vector<NssModuleDatabase::Module>& modules) {
    for (; list != nullptr; list = list->next) {
        const SECMODModule* module = list->module;
        if (module == nullptr || module->internal || module->dllName == nullptr) {
            continue;
        }
        modules.push_back(
            {module->commonName != nullptr ? module->commonName : "", module->dllName});
    }
}

}  // namespace

NssModuleDatabase::NssModuleDatabase(const std::filesystem::path& folder, bool writable)
    : m_lock(processLock()) {
    NSSInitParameters parameters{};
    parameters.length = sizeof(parameters);
    // No built-in root certificates: only the database's own modules matter here.
    PRUint32 flags = NSS_INIT_NOROOTINIT;
    if (!writable) {
        flags |= NSS_INIT_READONLY;
    }
    const std::string configDir = "sql:" + folder.string();
    m_context = NSS_InitContext(configDir.c_str(), "", "", SECMOD_DB, &parameters, flags);
    if (m_context == nullptr) {
        takeError();
    }
}

NssModuleDatabase::~NssModuleDatabase() {
    if (m_context != nullptr) {
        NSS_ShutdownContext(m_context);
    }
}

std::vector<NssModuleDatabase::Module> NssModuleDatabase::modules() const {
    std::vector<Module> modules;
    if (m_context == nullptr) {
        return modules;
    }
    SECMODListLock* lock = SECMOD_GetDefaultModuleListLock();
    SECMOD_GetReadLock(lock);
    collect(SECMOD_GetDefaultModuleList(), modules);
    // Modules the database lists but NSS could not load.
    collect(SECMOD_GetDeadModuleList(), modules);
    SECMOD_ReleaseReadLock(lock);
    return modules;
}

bool NssModuleDatabase::add(const Module& module) {
    if (m_context == nullptr) {
        return false;
    }
    for (const Module& listed : modules()) {
        if (listed.name == module.name && !remove(listed.name)) {
            return false;
        }
    }
    // NSS loads the module to add it: a module that does not load is not added.
    if (SECMOD_AddNewModule(module.name.c_str(), module.library.c_str(), 0, 0) != SECSuccess) {
        takeError();
        return false;
    }
    return true;
}

bool NssModuleDatabase::remove(const std::string& name) {
    int type = 0;
    if (m_context == nullptr || SECMOD_DeleteModule(name.c_str(), &type) != SECSuccess) {
        takeError();
        return false;
    }
    return true;
}

void NssModuleDatabase::takeError() {
    const PRErrorCode code = PR_GetError();
    const char* name = PR_ErrorToName(code);
    m_error = name != nullptr ? name : "NSS error " + std::to_string(code);
}
