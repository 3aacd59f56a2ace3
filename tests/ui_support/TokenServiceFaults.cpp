/*
 * Defines the token service function in the program itself, so calls bind here, get logged, and
 * are either answered with the chosen fault or passed on. The fault and log are globals, so one
 * object should live at a time.
 */
#include "TokenServiceFaults.h"

#include <dlfcn.h>

#include "contract/TokenService.h"

namespace {

struct Fault {
    bool active = false;
    uint32_t paramId = 0;
    uint32_t code = 0;
};

Fault g_fault;
std::vector<uint32_t> g_calls;

using ManTokenParamFn = uint32_t (*)(uint32_t, uint32_t, void*);

ManTokenParamFn Library() {
    // RTLD_NEXT skips this program's own definition; a plain lookup could find it and recurse.
    static const auto real =
        reinterpret_cast<ManTokenParamFn>(dlsym(RTLD_NEXT, "P11_TOKEN_ManTokenParam"));
    return real;
}

}  // namespace

TokenServiceFaults::TokenServiceFaults() {
    g_calls.clear();
}

TokenServiceFaults::TokenServiceFaults(uint32_t paramId, uint32_t code) {
    g_fault = {true, paramId, code};
    g_calls.clear();
}

TokenServiceFaults::~TokenServiceFaults() {
    g_fault = {};
}

const std::vector<uint32_t>& TokenServiceFaults::calls() {
    return g_calls;
}

extern "C" uint32_t P11_TOKEN_ManTokenParam(uint32_t slotId, uint32_t paramId, void* data) {
    // Logged before the fault check, so faulted calls are listed too.
    g_calls.push_back(paramId);
    if (g_fault.active && g_fault.paramId == paramId) {
        return g_fault.code;
    }
    return Library()(slotId, paramId, data);
}
