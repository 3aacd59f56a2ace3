// Clearing a key of 100 containers without certificate through each way of the clearing
// (one DeleteCert per container, or dual-certificate requests), against deleting the same
// objects (private key, public key and name marker of each container) with pkcs11-tool, one
// --delete-object run per object. The PIN pad is a stand-in that answers with the PIN, so
// only the deletions are measured; the key is filled again outside the timing. The key model
// lists at most 50 containers, so each iteration clears two fillings of 50. Wall time:
// pkcs11-tool works in child processes. The "s_per_container" counter gives the time per
// container.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "sim/store/ContainerLayout.h"
#include "tests/sim_support/TempStore.h"
#include "token/CMivraPinpad.h"
#include "token/CMivraTokenList.h"
#include "token/CMivraTokenManager.h"
#include "ui/ops/ClearKeyOperation.h"

namespace {

constexpr int kContainers = 100;
// Containers on the key at a time: as many as the key model lists.
constexpr int kFilling = 50;
constexpr char kKey[] = "clearbench";

std::string ContainerName(int index) {
    return "container-" + std::to_string(index);
}

// One plugged key in a store of this run.
class BenchKey {
public:
    static BenchKey& Instance() {
        static BenchKey key;
        return key;
    }
    uint32_t Slot() const { return m_slot; }

    // Puts the containers back; with dualCertMode the key asks for requests.
    void Refill(bool dualCertMode) {
        m_store.store().modifyKey(kKey, [dualCertMode](ukeysim::VirtualKey& key) {
            key.objects.clear();
            key.dualCertMode = dualCertMode ? 1 : 0;
            for (int i = 0; i < kFilling; ++i) {
                ukeysim::ContainerLayout::putKeyPair(key, ContainerName(i), 1,
                                                     ukeysim::testing::TempStore::rsaKey(), 7);
            }
        });
    }

private:
    BenchKey() : m_slot(m_store.createKey(kKey)) {
        CMivraPinpad::SetLibraryPath(BENCH_PINPAD_LIBRARY);
        setenv("UKEY_TEST_PIN", ukeysim::testing::TempStore::kPin, 1);
    }

    ukeysim::testing::TempStore m_store;
    uint32_t m_slot;
};

void CountContainers(benchmark::State& state) {
    state.counters["s_per_container"] = benchmark::Counter(
        kContainers, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Clear(benchmark::State& state, bool multiCert) {
    BenchKey& key = BenchKey::Instance();
    CMivraTokenManager manager;
    for (auto _ : state) {
        for (int filling = 0; filling < kContainers / kFilling; ++filling) {
            state.PauseTiming();
            key.Refill(multiCert);
            const CMivraTokenManager::TokenListPtr list =
                manager.LoadTokenListWithSlotID_ZEDA(key.Slot());
            const CMivraTokenItem* item = list->Lookup(key.Slot());
            if (item == nullptr || item->GetCertNum() != kFilling) {
                state.SkipWithError("the key was not listed in full");
                return;
            }
            state.ResumeTiming();
            if (ClearKeyOperation::clearContainers(*item, multiCert) != 0) {
                state.SkipWithError("clearing failed");
                return;
            }
        }
    }
    CountContainers(state);
}

void BM_ClearOneByOne(benchmark::State& state) {
    Clear(state, false);
}
BENCHMARK(BM_ClearOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClearInRequests(benchmark::State& state) {
    Clear(state, true);
}
BENCHMARK(BM_ClearInRequests)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string HexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return hex;
}

void BM_Pkcs11ToolDeleteObjects(benchmark::State& state) {
    BenchKey& key = BenchKey::Instance();
    std::vector<std::string> commands;
    for (int i = 0; i < kFilling; ++i) {
        for (const char* type : {"privkey", "pubkey", "data"}) {
            commands.push_back(std::string("pkcs11-tool --module '") + buildconfig::kP11ModulePath +
                               "' --slot " + std::to_string(key.Slot()) + " --login --pin " +
                               ukeysim::testing::TempStore::kPin + " --delete-object --type " +
                               type + " --id " + HexOf(ContainerName(i)) + " >/dev/null 2>&1");
        }
    }
    for (auto _ : state) {
        for (int filling = 0; filling < kContainers / kFilling; ++filling) {
            state.PauseTiming();
            key.Refill(false);
            state.ResumeTiming();
            for (const std::string& command : commands) {
                if (std::system(command.c_str()) != 0) {
                    state.SkipWithError("pkcs11-tool failed");
                    return;
                }
            }
        }
    }
    CountContainers(state);
}
BENCHMARK(BM_Pkcs11ToolDeleteObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
