// The module's process-wide state between C_Initialize and C_Finalize: the key store, the
// session and object handle tables, the key snapshots and the slots named to the caller. Every
// entry point holds lock().
#pragma once

#include "contract/Pkcs11.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/p11/P11KeyCache.h"
#include "sim/p11/P11ObjectHandles.h"
#include "sim/p11/P11SessionTable.h"
#include "sim/p11/P11SlotRoster.h"
#include "sim/store/KeyStore.h"

namespace ukeysim::p11 {

class P11Module {
public:
    static P11Module& instance();

    std::unique_lock<std::mutex> lock() { return std::unique_lock(m_mutex); }

    CK_RV initialise(CK_VOID_PTR initArgs);
    CK_RV finalise(CK_VOID_PTR reserved);
    // Throws CKR_CRYPTOKI_NOT_INITIALIZED.
    void requireInitialised() const;
    // Changes with every C_Initialize and C_Finalize; read without the lock by a slot event
    // wait, to tell that the module it began in was finalised.
    uint64_t generation() const { return m_generation.load(); }

    KeyStore& store() { return *m_store; }
    P11SessionTable& sessions() { return m_sessions; }
    P11ObjectHandles& handles() { return m_handles; }
    P11KeyCache& cache() { return m_cache; }
    P11SlotRoster& slots() { return m_slots; }

private:
    static CK_RV checkInitArgs(const CK_C_INITIALIZE_ARGS* args);

    std::mutex m_mutex;
    std::optional<KeyStore> m_store;
    P11SessionTable m_sessions;
    P11ObjectHandles m_handles;
    P11KeyCache m_cache;
    P11SlotRoster m_slots;
    std::atomic<uint64_t> m_generation{0};
};

}  // namespace ukeysim::p11
