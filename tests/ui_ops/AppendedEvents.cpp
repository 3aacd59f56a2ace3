/*
 * Notes the slot of each non-null DATA_ADDCERT event under a mutex, then hands the call, null
 * included, to the next definition that dlsym finds, so an event is recorded whatever the real
 * function returns.
 */
#include "AppendedEvents.h"

#include <dlfcn.h>

#include <mutex>

#include "contract/TokenService.h"

namespace {

std::mutex g_lock;
std::vector<uint32_t> g_slots;

}  // namespace

namespace AppendedEvents {

void clear() {
    std::lock_guard guard(g_lock);
    g_slots.clear();
}

std::vector<uint32_t> recorded() {
    std::lock_guard guard(g_lock);
    return g_slots;
}

}  // namespace AppendedEvents

extern "C" uint32_t P11_TOKEN_AppendEvent(const _S_EVENT_INFO* event) {
    using AppendEventFn = uint32_t (*)(const _S_EVENT_INFO*);
    static const auto real =
        reinterpret_cast<AppendEventFn>(dlsym(RTLD_NEXT, "P11_TOKEN_AppendEvent"));
    if (event != nullptr && event->dwEventType == DATA_ADDCERT) {
        std::lock_guard guard(g_lock);
        g_slots.push_back(event->dwSlotID);
    }
    return real(event);
}
