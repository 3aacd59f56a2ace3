// Plug to arrival event on the simulator: the time from a key's plug until the token
// service's wait hands back its arrival, through the standard service's slot event wait
// (C_WaitForSlotEvent of the simulator's module) and through the maker's library.
#include <benchmark/benchmark.h>

#include <chrono>

#include "tests/sim_support/TempStore.h"
#include "token/CMakerTokenService.h"
#include "token/CStandardTokenService.h"

namespace {

ukeysim::testing::TempStore& Keys() {
    static ukeysim::testing::TempStore* keys = [] {
        auto* store = new ukeysim::testing::TempStore;
        store->createKey("bench", false);
        return store;
    }();
    return *keys;
}

void WaitFor(ITokenService& service, uint32_t type) {
    _S_EVENT_INFO event = {};
    while (service.WaitEvent(&event) == 0 && event.dwEventType != type) {
    }
}

void PlugShown(benchmark::State& state, ITokenService& service) {
    ukeysim::KeyStore& store = Keys().store();
    (void)service.ContextInit();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        store.plug("bench");
        WaitFor(service, SLOT_DEVICEARRIVAL);
        const std::chrono::duration<double> shown = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(shown.count());
        store.pull("bench");
        WaitFor(service, SLOT_DEVICEREMOVE);
    }
}

void BM_PlugShown_Standard(benchmark::State& state) {
    Keys();
    static CStandardTokenService service(SIM_P11_MODULE_PATH);
    PlugShown(state, service);
}
BENCHMARK(BM_PlugShown_Standard)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlugShown_Maker(benchmark::State& state) {
    Keys();
    static CMakerTokenService service;
    PlugShown(state, service);
}
BENCHMARK(BM_PlugShown_Maker)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
