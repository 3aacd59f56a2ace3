/*
 * Puts one mutex in front of a module: Wrap builds a function list whose calls go through
 * SerialHooks::Forward, which locks and then calls the same member of g_module.
 */
#include "token/CP11SerialModule.h"

#include <mutex>
#include <tuple>

#include "token/P11Forwarding.h"

namespace {

CK_FUNCTION_LIST_PTR g_module = nullptr;
CK_FUNCTION_LIST g_serialList = {};

struct SerialHooks {
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }

    static CK_RV GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list);

    template <auto Member, typename... Args>
    static CK_RV Forward(const char* /*name*/, Args... args) {
        // The flags are the first argument; a value of 0 lacks CKF_DONT_BLOCK and is refused here,
        // before the lock is taken.
        if constexpr (kSameP11Function<Member, &CK_FUNCTION_LIST::C_WaitForSlotEvent>) {
            const CK_FLAGS flags = std::get<0>(std::tuple(args...));
            if ((flags & CKF_DONT_BLOCK) == 0) {
                return CKR_FUNCTION_NOT_SUPPORTED;
            }
        }
        std::lock_guard guard(Lock());
        return (g_module->*Member)(args...);
    }
};

CK_RV SerialHooks::GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    if (list == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    *list = &g_serialList;
    return CKR_OK;
}

}  // namespace

CK_FUNCTION_LIST_PTR CP11SerialModule::Wrap(CK_FUNCTION_LIST_PTR module) {
    static std::once_flag once;
    // Only the first call's module is taken: a later call with another one still gets the list
    // over the first.
    std::call_once(once, [module] {
        g_module = module;
        g_serialList = P11ForwardingList<SerialHooks>(module->version);
    });
    return &g_serialList;
}
