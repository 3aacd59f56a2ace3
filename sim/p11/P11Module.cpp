#include "sim/p11/P11Module.h"

#include "sim/p11/P11Error.h"
#include "sim/p11/P11SlotEvents.h"
#include "sim/store/LoginRegistry.h"

namespace ukeysim::p11 {

P11Module& P11Module::instance() {
    static P11Module module;
    return module;
}

CK_RV P11Module::checkInitArgs(const CK_C_INITIALIZE_ARGS* args) {
    if (args == nullptr) {
        return CKR_OK;
    }
    if (args->pReserved != nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    const int given = (args->CreateMutex != nullptr) + (args->DestroyMutex != nullptr) +
                      (args->LockMutex != nullptr) + (args->UnlockMutex != nullptr);
    // The four callbacks come together or not at all: three of them give CKR_ARGUMENTS_BAD.
    if (given != 0 && given != 4) {
        return CKR_ARGUMENTS_BAD;
    }
    // Only the operating system's locks are used; a caller that insists on its own cannot
    // be served.
    if (given == 4 && (args->flags & CKF_OS_LOCKING_OK) == 0) {
        return CKR_CANT_LOCK;
    }
    return CKR_OK;
}

CK_RV P11Module::initialise(CK_VOID_PTR initArgs) {
    const CK_RV rv = checkInitArgs(static_cast<const CK_C_INITIALIZE_ARGS*>(initArgs));
    if (rv != CKR_OK) {
        return rv;
    }
    if (m_store) {
        return CKR_CRYPTOKI_ALREADY_INITIALIZED;
    }
    m_store.emplace(KeyStore::defaultPath());
    ++m_generation;
    P11SlotEvents::startWatching(m_store->path());
    return CKR_OK;
}

CK_RV P11Module::finalise(CK_VOID_PTR reserved) {
    if (reserved != nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    m_sessions.clear();
    m_handles.clear();
    m_cache.clear();
    m_slots.clear();
    LoginRegistry::instance().clear();
    m_store.reset();
    ++m_generation;
    P11SlotEvents::endWaits();
    return CKR_OK;
}

void P11Module::requireInitialised() const {
    if (!m_store) {
        throw P11Error(CKR_CRYPTOKI_NOT_INITIALIZED);
    }
}

}  // namespace ukeysim::p11
