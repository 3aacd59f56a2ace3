// Gives the token service the lifetime of a real library's state, which goes with the
// process's clean-up: a call that enters the service from then on ends the program at once,
// instead of now and then corrupting what the clean-up frees. Linked as objects, so the
// program's own definitions take the service's place and forward to the library.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "contract/TokenService.h"

namespace {

std::atomic<bool> g_cleanedUp{false};

// Made before main, so its clean-up comes after that of all that is first used later: the
// application, the window, the device watcher.
struct ServiceState {
    ServiceState() = default;
    ServiceState(const ServiceState&) = delete;
    ServiceState& operator=(const ServiceState&) = delete;
    ~ServiceState() { g_cleanedUp = true; }
} g_serviceState;

template <typename Function>
Function Library(const char* name) {
    if (g_cleanedUp) {
        std::fprintf(stderr, "%s entered after the token service's clean-up\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" uint32_t P11_TOKEN_ContextInit(void) {
    return Library<uint32_t (*)()>("P11_TOKEN_ContextInit")();
}

extern "C" uint32_t P11_TOKEN_GetSlotList(uint32_t mode, uint64_t* slots, uint64_t* count) {
    using GetSlotList = uint32_t (*)(uint32_t, uint64_t*, uint64_t*);
    return Library<GetSlotList>("P11_TOKEN_GetSlotList")(mode, slots, count);
}

extern "C" uint32_t P11_TOKEN_WaitEvent(uint32_t reserved1, uint32_t reserved2,
                                        _S_EVENT_INFO* event) {
    using WaitEvent = uint32_t (*)(uint32_t, uint32_t, _S_EVENT_INFO*);
    return Library<WaitEvent>("P11_TOKEN_WaitEvent")(reserved1, reserved2, event);
}
