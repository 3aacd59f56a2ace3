// A PKCS#11 module that forwards to a real one and fails one chosen call, for failures no
// real module produces on demand.
#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdlib>

#include "tests/token_p11/P11FaultControl.h"

namespace {

// Null until the first successful binding. The wrappers below use it unchecked because they are
// reached through g_wrapped, which is handed out after binding.
CK_FUNCTION_LIST_PTR g_real = nullptr;
CK_FUNCTION_LIST g_wrapped{};
// One counter per function, indexed by the enum value and advanced whether or not a failure is
// armed.
std::array<std::atomic<unsigned long>, P11_FAULT_FUNCTION_COUNT> g_calls{};
// -1 equals no enum value, so nothing is armed.
std::atomic<int> g_armedFunction{-1};
std::atomic<unsigned long> g_armedCall{0};
std::atomic<CK_RV> g_armedResult{CKR_OK};

// Counts the call; the armed result when this is the chosen call, else CKR_OK.
CK_RV Injected(P11FaultFunction function) {
    // Counting before comparing makes the first call number 1. The test is for equality, so a
    // failure fires once: with nth 4, calls 1 to 3 are forwarded, call 4 fails and call 5 is
    // forwarded again.
    unsigned long call = ++g_calls[function];
    if (g_armedFunction.load() == function && g_armedCall.load() == call) {
        return g_armedResult.load();
    }
    return CKR_OK;
}

CK_RV Initialize(CK_VOID_PTR args) {
    // CKR_OK is zero, so the branch is taken for an error code alone; arming with CKR_OK therefore
    // just forwards the call.
    if (CK_RV rv = Injected(P11_FAULT_INITIALIZE)) {
        return rv;
    }
    return g_real->C_Initialize(args);
}

CK_RV OpenSession(CK_SLOT_ID slot, CK_FLAGS flags, CK_VOID_PTR app, CK_NOTIFY notify,
                  CK_SESSION_HANDLE_PTR session) {
    if (CK_RV rv = Injected(P11_FAULT_OPEN_SESSION)) {
        return rv;
    }
    return g_real->C_OpenSession(slot, flags, app, notify, session);
}

CK_RV FindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG count) {
    if (CK_RV rv = Injected(P11_FAULT_FIND_OBJECTS_INIT)) {
        return rv;
    }
    return g_real->C_FindObjectsInit(session, templ, count);
}

CK_RV FindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG max,
                  CK_ULONG_PTR count) {
    // An injected failure writes neither handles nor count, so the caller must not read them.
    if (CK_RV rv = Injected(P11_FAULT_FIND_OBJECTS)) {
        return rv;
    }
    return g_real->C_FindObjects(session, objects, max, count);
}

CK_RV FindObjectsFinal(CK_SESSION_HANDLE session) {
    // When this call is failed, the real module's search stays open.
    if (CK_RV rv = Injected(P11_FAULT_FIND_OBJECTS_FINAL)) {
        return rv;
    }
    return g_real->C_FindObjectsFinal(session);
}

CK_RV GetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                        CK_ULONG count) {
    if (CK_RV rv = Injected(P11_FAULT_GET_ATTRIBUTE_VALUE)) {
        return rv;
    }
    return g_real->C_GetAttributeValue(session, object, templ, count);
}

CK_RV DestroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
    if (CK_RV rv = Injected(P11_FAULT_DESTROY_OBJECT)) {
        return rv;
    }
    return g_real->C_DestroyObject(session, object);
}

CK_RV BindRealModule() {
    const char* path = std::getenv("P11_FAULT_TARGET");
    // The handle is never closed, because the function table keeps pointing into the loaded
    // module.
    void* module = path != nullptr ? dlopen(path, RTLD_NOW) : nullptr;
    auto getList = module != nullptr
                       ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(module, "C_GetFunctionList"))
                       : nullptr;
    // An unset variable, a library that does not load and a missing symbol all end here with the
    // same error.
    if (getList == nullptr || getList(&g_real) != CKR_OK || g_real == nullptr) {
        return CKR_GENERAL_ERROR;
    }
    // The copy must come before the replacements, or it would overwrite them. Entries not replaced
    // lead straight to the real module and are not counted.
    g_wrapped = *g_real;
    g_wrapped.C_Initialize = Initialize;
    g_wrapped.C_OpenSession = OpenSession;
    g_wrapped.C_FindObjectsInit = FindObjectsInit;
    g_wrapped.C_FindObjects = FindObjects;
    g_wrapped.C_FindObjectsFinal = FindObjectsFinal;
    g_wrapped.C_GetAttributeValue = GetAttributeValue;
    g_wrapped.C_DestroyObject = DestroyObject;
    return CKR_OK;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    // The check precedes binding, so an injected failure leaves g_real as it was.
    if (CK_RV rv = Injected(P11_FAULT_GET_FUNCTION_LIST)) {
        return rv;
    }
    // Later calls reuse the first binding and do not read the environment variable again.
    if (g_real == nullptr) {
        if (CK_RV rv = BindRealModule()) {
            return rv;
        }
    }
    *list = &g_wrapped;
    return CKR_OK;
}

__attribute__((visibility("default"))) void P11Fault_Arm(P11FaultFunction function,
                                                         unsigned long nth, CK_RV rv) {
    // All counters restart, not just the one for the chosen function, so arming also begins a
    // fresh count for P11Fault_Calls.
    for (auto& calls : g_calls) {
        calls = 0;
    }
    g_armedResult = rv;
    g_armedCall = nth;
    g_armedFunction = nth == 0 ? -1 : function;
}

__attribute__((visibility("default"))) unsigned long P11Fault_Calls(P11FaultFunction function) {
    return g_calls[function].load();
}
}
