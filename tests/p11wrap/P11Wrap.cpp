// A PKCS#11 module for tests that forwards every call to another module and refuses what
// PKCS#11 v2.40 does not allow an application (StrictRules), so that a lenient module
// cannot hide a fault that a strict one (OpenSC) would show.
//
// Environment:
//   UKEY_P11WRAP_MODULE     the module every call goes to (required)
//   UKEY_P11WRAP_CANT_LOCK  "1": C_Initialize asking for the system's locks is answered
//                           CKR_CANT_LOCK, as by a module without them
//   UKEY_P11WRAP_READ_ONLY  "1": writing sessions are answered CKR_TOKEN_WRITE_PROTECTED, as
//                           by a module over a store it may not write
//   the delays of a card (CallPace), the call counts (CallCounts) and the hostile answers
//   of a broken module (HostileModes)
//
// Every refusal writes one line "p11wrap: ..." on standard error and is counted;
// UKeyP11Wrap_Refusals() tells the count, UKeyP11Wrap_Waiting() the threads in a slot wait. The
// modes join Forward below beside the strict rules: the one forwarding list serves them all.
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <tuple>

#include "tests/p11wrap/CallCounts.h"
#include "tests/p11wrap/CallPace.h"
#include "tests/p11wrap/HostileModes.h"
#include "tests/p11wrap/StrictRules.h"
#include "token/P11Forwarding.h"

namespace {

CK_FUNCTION_LIST_PTR g_target = nullptr;
CK_FUNCTION_LIST g_list = {};
StrictRules g_strict;
const CallPace g_pace;
CallCounts g_counts;

bool Flag(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

template <auto Member>
constexpr StrictRules::Kind KindOf() {
    if constexpr (kSameP11Function<Member, &CK_FUNCTION_LIST::C_Initialize>) {
        return StrictRules::Kind::Initialize;
    } else if constexpr (kSameP11Function<Member, &CK_FUNCTION_LIST::C_Finalize>) {
        return StrictRules::Kind::Finalize;
    } else if constexpr (kSameP11Function<Member, &CK_FUNCTION_LIST::C_WaitForSlotEvent>) {
        return StrictRules::Kind::WaitForSlotEvent;
    } else {
        return StrictRules::Kind::Other;
    }
}

// A module without the system's locks, where the test asks for one.
CK_RV CannotLock(CK_VOID_PTR args) {
    const auto* given = static_cast<const CK_C_INITIALIZE_ARGS*>(args);
    return given != nullptr && (given->flags & CKF_OS_LOCKING_OK) != 0 &&
                   Flag("UKEY_P11WRAP_CANT_LOCK")
               ? CKR_CANT_LOCK
               : CKR_OK;
}

// A module that refuses writing sessions, where the test asks for one.
CK_RV ReadOnly(CK_FLAGS flags) {
    return (flags & CKF_RW_SESSION) != 0 && Flag("UKEY_P11WRAP_READ_ONLY")
               ? CKR_TOKEN_WRITE_PROTECTED
               : CKR_OK;
}

struct WrapHooks {
    static CK_RV GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list);

    template <auto Member, typename... Args>
    static CK_RV Forward(const char* name, Args... args) {
        const auto start = std::chrono::steady_clock::now();
        const CK_RV rv = Checked<Member>(name, args...);
        g_counts.Add(name, std::chrono::steady_clock::now() - start);
        if constexpr (KindOf<Member>() == StrictRules::Kind::Finalize) {
            g_counts.Write();
        }
        return rv;
    }

    template <auto Member, typename... Args>
    static CK_RV Checked(const char* name, Args... args) {
        constexpr StrictRules::Kind kind = KindOf<Member>();
        g_pace.Wait(kind);
        if constexpr (kind == StrictRules::Kind::Initialize) {
            if (const std::optional<CK_RV> answer = HostileModes::Initialize()) {
                return *answer;
            }
            if (CK_RV rv = CannotLock(args...)) {
                return rv;
            }
        }
        if constexpr (kSameP11Function<Member, &CK_FUNCTION_LIST::C_GetSlotList>) {
            if (const std::optional<CK_RV> answer = HostileModes::GetSlotList(
                    std::get<1>(std::tuple(args...)), std::get<2>(std::tuple(args...)))) {
                return *answer;
            }
        }
        if constexpr (kSameP11Function<Member, &CK_FUNCTION_LIST::C_DestroyObject>) {
            if (const std::optional<CK_RV> answer = HostileModes::DestroyObject()) {
                return *answer;
            }
        }
        if constexpr (kSameP11Function<Member, &CK_FUNCTION_LIST::C_OpenSession>) {
            if (CK_RV rv = ReadOnly(std::get<1>(std::tuple(args...)))) {
                return rv;
            }
        }
        if (CK_RV rv = g_strict.Enter(name, kind)) {
            return rv;
        }
        CK_RV rv = g_strict.Before(name, P11Call<Member>{}, args...);
        if (rv == CKR_OK) {
            rv = (g_target->*Member)(args...);
            g_strict.After(P11Call<Member>{}, rv, args...);
        }
        g_strict.Leave(kind);
        return rv;
    }
};

CK_RV Bind() {
    const char* path = std::getenv("UKEY_P11WRAP_MODULE");
    void* module = path != nullptr ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    auto getList = module != nullptr
                       ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(module, "C_GetFunctionList"))
                       : nullptr;
    if (getList == nullptr || getList(&g_target) != CKR_OK || g_target == nullptr) {
        return g_strict.Refuse("C_GetFunctionList", CKR_GENERAL_ERROR,
                               "UKEY_P11WRAP_MODULE names no module");
    }
    g_list = P11ForwardingList<WrapHooks>(g_target->version);
    HostileModes::ApplyNullEntries(g_list);
    return CKR_OK;
}

CK_RV WrapHooks::GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    if (list == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    static std::once_flag once;
    static CK_RV bound = CKR_GENERAL_ERROR;
    std::call_once(once, [] { bound = Bind(); });
    if (bound == CKR_OK) {
        *list = &g_list;
    }
    return bound;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    return WrapHooks::GetFunctionList(list);
}

__attribute__((visibility("default"))) unsigned long UKeyP11Wrap_Refusals() {
    return g_strict.Refusals();
}

// Threads inside C_WaitForSlotEvent now, for tests that need one there.
__attribute__((visibility("default"))) int UKeyP11Wrap_Waiting() {
    return g_strict.Waiting();
}

}  // extern "C"
