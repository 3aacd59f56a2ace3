/*
 * Loads a PKCS#11 module once per process and publishes a function list in which no entry is null.
 * Callers pass a lock-free check of the published list first, and only the first of them goes on
 * under m_bindLock to open, fill and initialise the module. Initialisation runs on a thread of its
 * own with a time limit; when that passes, the module stays loaded and no further bind is tried. A
 * module that cannot lock for itself is published behind a serialising wrapper.
 */
#include "token/CInsideP11Load.h"

#include <dlfcn.h>

#include <condition_variable>
#include <memory>
#include <thread>

#include "token/CP11SerialModule.h"
#include "token/CP11SlotSessions.h"
#include "token/P11Forwarding.h"

namespace {

// Every function of the list that the tool calls.
// clang-format off
#define UKEY_P11_CALLED(X) \
    X(C_Initialize) X(C_Finalize) X(C_GetInfo) X(C_GetSlotList) X(C_GetSlotInfo) \
    X(C_GetTokenInfo) X(C_GetMechanismList) X(C_InitPIN) X(C_SetPIN) X(C_OpenSession) \
    X(C_CloseSession) X(C_GetSessionInfo) X(C_Login) X(C_Logout) X(C_CreateObject) \
    X(C_DestroyObject) X(C_GetAttributeValue) X(C_FindObjectsInit) X(C_FindObjects) \
    X(C_FindObjectsFinal) X(C_EncryptInit) X(C_Encrypt) X(C_EncryptUpdate) X(C_EncryptFinal) \
    X(C_DecryptInit) X(C_Decrypt) X(C_DecryptUpdate) X(C_DecryptFinal) X(C_SignInit) \
    X(C_Sign) X(C_VerifyInit) X(C_Verify) X(C_GenerateKey) X(C_GenerateKeyPair) \
    X(C_WaitForSlotEvent)
// clang-format on

// The module's list with every NULL entry answering CKR_FUNCTION_NOT_SUPPORTED.
CK_FUNCTION_LIST Filled(const CK_FUNCTION_LIST& module) {
    CK_FUNCTION_LIST list = module;
// A captureless lambda with auto... parameters converts to the function pointer type of whichever
// entry it is assigned to, so one stub serves all signatures.
#define UKEY_P11_FILL(name)                                                      \
    if (list.name == nullptr) {                                                  \
        list.name = [](auto...) -> CK_RV { return CKR_FUNCTION_NOT_SUPPORTED; }; \
    }
    UKEY_P11_FUNCTIONS(UKEY_P11_FILL)
#undef UKEY_P11_FILL
    return list;
}

// What the initialising thread and the one waiting for it share; the first may outlive
// the second.
struct Initialisation {
    std::mutex lock;
    std::condition_variable done;
    // Checked under the lock by the waiter, so neither a spurious wake nor a notification sent
    // before the wait began misleads it.
    bool bDone = false;
    bool bSerialise = false;
    CK_RV rv = CKR_OK;
};

}  // namespace

// Constant-initialised, so it is usable from any static constructor.
constinit CInsideP11Load s_p11Load;

// The end flag is set before the list is cleared: a thread that finds the list null then also
// finds the flag and does not bind again. The module itself is not closed.
CInsideP11Load::~CInsideP11Load() {
    m_bEnded.store(true, std::memory_order_release);
    m_pFunctionList.store(nullptr, std::memory_order_release);
}

CK_FUNCTION_LIST_PTR CInsideP11Load::GetFunctionList() const {
    return m_pFunctionList.load(std::memory_order_acquire);
}

// Once a list is published, modulePath is ignored and that list is returned.
CK_FUNCTION_LIST_PTR CInsideP11Load::Init(const char* modulePath) {
    if (CK_FUNCTION_LIST_PTR list = GetFunctionList()) {
        return list;
    }
    // Concurrent first callers wait here, so the module is opened and initialised once.
    std::unique_lock<std::mutex> guard(m_bindLock);
    return BindLocked(modulePath);
}

// For callers that must not wait for another thread's bind: null means that one is under way or
// that this attempt failed. With the lock free it binds itself, which can take as long as Init.
CK_FUNCTION_LIST_PTR CInsideP11Load::InitUnlessBinding(const char* modulePath) {
    if (CK_FUNCTION_LIST_PTR list = GetFunctionList()) {
        return list;
    }
    std::unique_lock<std::mutex> guard(m_bindLock, std::try_to_lock);
    return guard.owns_lock() ? BindLocked(modulePath) : nullptr;
}

CK_FUNCTION_LIST_PTR CInsideP11Load::BindLocked(const char* modulePath) {
    // Another thread may have published the list while this one waited for the lock.
    if (CK_FUNCTION_LIST_PTR list = GetFunctionList()) {
        return list;
    }
    if (m_bAbandoned || m_bEnded.load(std::memory_order_acquire)) {
        return nullptr;
    }
    CK_FUNCTION_LIST_PTR list = Bind(modulePath);
    // The release store pairs with the acquire in GetFunctionList, so a reader of the pointer also
    // sees the filled list behind it. A failed bind stores null, and unless it was abandoned the
    // next call tries again.
    m_pFunctionList.store(list, std::memory_order_release);
    return list;
}

CK_FUNCTION_LIST_PTR CInsideP11Load::Bind(const char* modulePath) {
    if (modulePath == nullptr) {
        return nullptr;
    }
    // RTLD_NOW resolves the symbols at once, so a module lacking one fails here and not in a later
    // call.
    void* module = dlopen(modulePath, RTLD_NOW);
    if (module == nullptr) {
        return nullptr;
    }
    auto getFunctionList =
        reinterpret_cast<CK_C_GetFunctionList>(dlsym(module, "C_GetFunctionList"));
    if (getFunctionList == nullptr) {
        dlclose(module);
        return nullptr;
    }
    CK_FUNCTION_LIST_PTR list = nullptr;
    // Results ignored: a module that another part of the process initialised already
    // answers CKR_CRYPTOKI_ALREADY_INITIALIZED and keeps working.
    (void)getFunctionList(&list);
    // C_Initialize is checked in the module's own list, because Filled would hide a missing one
    // behind its stub.
    if (list == nullptr || list->C_Initialize == nullptr) {
        dlclose(module);
        return nullptr;
    }
    m_pModuleList = list;
    m_filledList = Filled(*list);
    // The list handed on is a member, so its address stays valid for the detached thread and for
    // callers after this method returns.
    CK_FUNCTION_LIST_PTR bound = InitialiseInTime(&m_filledList);
    // After a timeout the thread may still be running inside the module, so unloading it would
    // pull the code from under it.
    if (bound == nullptr && !m_bAbandoned) {
        dlclose(module);
    }
    return bound;
}

CK_FUNCTION_LIST_PTR CInsideP11Load::InitialiseInTime(CK_FUNCTION_LIST_PTR list) {
    auto initialisation = std::make_shared<Initialisation>();
    std::thread([list, initialisation] {
        bool serialise = false;
        // Runs before the lock is taken: wait_for must get the lock back to report a timeout, so
        // holding it here would make the caller wait for a hanging module after all.
        const CK_RV rv = Initialise(list, &serialise);
        std::lock_guard guard(initialisation->lock);
        initialisation->rv = rv;
        initialisation->bSerialise = serialise;
        initialisation->bDone = true;
        initialisation->done.notify_all();
    }).detach();
    std::unique_lock lock(initialisation->lock);
    if (!initialisation->done.wait_for(lock, kInitialiseTimeout,
                                       [&initialisation] { return initialisation->bDone; })) {
        m_bAbandoned = true;
        SetProblem(Problem::InitialiseTimedOut, CKR_OK);
        return nullptr;
    }
    // Initialised by another part of the process already: it works as it is.
    const CK_RV rv = initialisation->rv;
    if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
        SetProblem(Problem::InitialiseFailed, rv);
        return nullptr;
    }
    SetProblem(Problem::None, CKR_OK);
    return initialisation->bSerialise ? CP11SerialModule::Wrap(list) : list;
}

// The code is stored before the problem and GetProblem reads them the other way round, so a reader
// that sees a new problem does not get the code from before it.
void CInsideP11Load::SetProblem(Problem problem, CK_RV rv) {
    m_problemRv.store(rv);
    m_problem.store(problem);
}

CInsideP11Load::Problem CInsideP11Load::GetProblem(CK_RV* pRv) const {
    const Problem problem = m_problem.load();
    *pRv = m_problemRv.load();
    return problem;
}

// Looks in the module's own list, since the filled one has no null entries. After a failed bind
// m_pModuleList can still point into a closed module, hence the check that a list is published.
std::vector<std::string> CInsideP11Load::MissingEntries() const {
    std::vector<std::string> missing;
    // The module's list is set before the list in use is published.
    const CK_FUNCTION_LIST_PTR module =
        GetFunctionList() != nullptr ? m_pModuleList.load() : nullptr;
    if (module == nullptr) {
        return missing;
    }
#define UKEY_P11_MISSING(name)       \
    if (module->name == nullptr) {   \
        missing.emplace_back(#name); \
    }
    UKEY_P11_CALLED(UKEY_P11_MISSING)
#undef UKEY_P11_MISSING
    return missing;
}

// Asks for operating system locking first. On CKR_CANT_LOCK it initialises again without
// arguments, which promises the module that calls will not overlap, and *pbSerialise tells the
// caller to keep that promise.
CK_RV CInsideP11Load::Initialise(CK_FUNCTION_LIST_PTR list, bool* pbSerialise) {
    CK_C_INITIALIZE_ARGS args = {};
    args.flags = CKF_OS_LOCKING_OK;
    CK_RV rv = list->C_Initialize(&args);
    *pbSerialise = rv == CKR_CANT_LOCK;
    if (*pbSerialise) {
        rv = list->C_Initialize(nullptr);
    }
    return rv;
}

// Needs a bound module. Finalising ends the module's sessions, so the remembered ones are
// forgotten before it starts anew. This runs on the calling thread, without the time limit of the
// first initialisation.
CK_RV CInsideP11Load::Reinitialise() {
    CK_FUNCTION_LIST_PTR list = GetFunctionList();
    if (list == nullptr) {
        return CKR_GENERAL_ERROR;
    }
    (void)list->C_Finalize(nullptr);
    CP11SlotSessions::Instance().Forget();
    // A serialised module stays behind its lock: the list in use is that lock's already.
    bool serialise = false;
    return Initialise(list, &serialise);
}
