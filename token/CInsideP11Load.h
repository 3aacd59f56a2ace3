// Binds the PKCS#11 module once per process and keeps its function list. The module is
// never finalised nor unloaded: other parts of the process may still hold sessions.
//
// Several threads call the module, so it is initialised to use the system's locks
// (CKF_OS_LOCKING_OK); one that cannot gets its calls serialised (CP11SerialModule).
//
// The module is outside input: an entry its list leaves NULL answers
// CKR_FUNCTION_NOT_SUPPORTED instead of crashing the caller, a failing C_Initialize leaves it
// unbound with the answer kept, and a C_Initialize that does not return within
// kInitialiseTimeout is abandoned on its own thread for the rest of the process, so that
// nothing waits for it (quitting neither).
#pragma once

#include "contract/Pkcs11.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CInsideP11Load {
public:
    constexpr CInsideP11Load() = default;
    // Only forgets the function list; the module stays loaded and initialised, and is not
    // bound again: the process-wide binder goes as the process ends, while the module's own
    // clean-up may run.
    ~CInsideP11Load();
    CInsideP11Load(const CInsideP11Load&) = delete;
    CInsideP11Load& operator=(const CInsideP11Load&) = delete;

    // Loads the module on the first successful call; later calls return the bound list
    // without touching the file. Null when the module cannot be bound (a later call
    // tries again).
    CK_FUNCTION_LIST_PTR Init(const char* modulePath);
    // As Init, but null at once while another thread binds the module, for a caller that
    // must not wait as long as a module may take (the main thread).
    CK_FUNCTION_LIST_PTR InitUnlessBinding(const char* modulePath);

    static constexpr std::chrono::seconds kInitialiseTimeout{10};
    enum class Problem { None, InitialiseFailed, InitialiseTimedOut };
    // Why the last binding failed; InitialiseFailed with the module's answer in *pRv.
    Problem GetProblem(CK_RV* pRv) const;
    // The functions the tool calls that the bound module's list leaves NULL.
    std::vector<std::string> MissingEntries() const;
    CK_FUNCTION_LIST_PTR GetFunctionList() const;
    // Finalises the bound module and initialises it again as Init did; its sessions and
    // logins end. The caller makes sure no other thread is inside the module meanwhile.
    CK_RV Reinitialise();
    // The module's slot id of a key's slot id: a token service that numbers its keys from
    // base (the module's first slot may be 0, which means "no key") sets that base once.
    void SetSlotBase(uint32_t base) { m_slotBase.store(base, std::memory_order_relaxed); }
    CK_SLOT_ID ModuleSlot(uint32_t slotID) const {
        return static_cast<CK_SLOT_ID>(slotID) - m_slotBase.load(std::memory_order_relaxed);
    }

private:
    CK_FUNCTION_LIST_PTR Bind(const char* modulePath);
    // The rest of Init, with m_bindLock held.
    CK_FUNCTION_LIST_PTR BindLocked(const char* modulePath);
    // C_Initialize with the system's locks; *pbSerialise when the module cannot use them and
    // was initialised for one thread at a time instead.
    static CK_RV Initialise(CK_FUNCTION_LIST_PTR list, bool* pbSerialise);
    // Initialise on a thread of its own, given up on after kInitialiseTimeout.
    CK_FUNCTION_LIST_PTR InitialiseInTime(CK_FUNCTION_LIST_PTR list);
    void SetProblem(Problem problem, CK_RV rv);

    std::atomic<CK_FUNCTION_LIST_PTR> m_pFunctionList{nullptr};
    std::mutex m_bindLock;
    std::atomic<uint32_t> m_slotBase{0};
    // Written under m_bindLock: the module's own list, and the copy in use with its NULL
    // entries filled; abandoned once its C_Initialize did not return in time. The problem is
    // read without the lock, which a binding holds for as long as the module takes.
    std::atomic<CK_FUNCTION_LIST_PTR> m_pModuleList{nullptr};
    CK_FUNCTION_LIST m_filledList{};
    bool m_bAbandoned = false;
    std::atomic<bool> m_bEnded{false};
    std::atomic<Problem> m_problem{Problem::None};
    std::atomic<CK_RV> m_problemRv{CKR_OK};
};

// The process-wide binder every CP11Inter copies its function list from.
extern CInsideP11Load s_p11Load;
