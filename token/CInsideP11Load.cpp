#include "token/CInsideP11Load.h"

#include <dlfcn.h>

#include "token/CP11SerialModule.h"
#include "token/CP11SlotSessions.h"

// Constant-initialised, so it is usable from any static constructor.
constinit CInsideP11Load s_p11Load;

CInsideP11Load::~CInsideP11Load() {
    m_pFunctionList.store(nullptr, std::memory_order_release);
}

CK_FUNCTION_LIST_PTR CInsideP11Load::GetFunctionList() const {
    return m_pFunctionList.load(std::memory_order_acquire);
}

CK_FUNCTION_LIST_PTR CInsideP11Load::Init(const char* modulePath) {
    if (CK_FUNCTION_LIST_PTR list = GetFunctionList()) {
        return list;
    }
    // Concurrent first callers wait here, so the module is opened and initialised once.
    std::lock_guard<std::mutex> guard(m_bindLock);
    if (CK_FUNCTION_LIST_PTR list = GetFunctionList()) {
        return list;
    }
    CK_FUNCTION_LIST_PTR list = Bind(modulePath);
    m_pFunctionList.store(list, std::memory_order_release);
    return list;
}

CK_FUNCTION_LIST_PTR CInsideP11Load::Bind(const char* modulePath) {
    if (modulePath == nullptr) {
        return nullptr;
    }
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
    if (list == nullptr || list->C_Initialize == nullptr) {
        dlclose(module);
        return nullptr;
    }
    bool serialise = false;
    (void)Initialise(list, &serialise);
    return serialise ? CP11SerialModule::Wrap(list) : list;
}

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
