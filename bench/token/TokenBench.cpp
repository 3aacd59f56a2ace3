// A full reload of 10 keys with 20 containers of 2 key pairs each, through the simulator's
// token service and module, against listing the same keys' objects with pkcs11-tool (one
// run per key, as its --list-objects covers one slot). Both are measured in wall time:
// pkcs11-tool works in child processes.
#include <benchmark/benchmark.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "sim/cli/CertificateMaker.h"
#include "sim/store/ContainerLayout.h"
#include "sim/store/KeyStore.h"
#include "token/CMivraTokenManager.h"

namespace {

constexpr int kKeys = 10;
// With two key specs per container, this makes 40 key pairs a key and 400 in all.
constexpr int kContainers = 20;

// The keys live in a store folder of this run, removed at exit.
class BenchKeys {
public:
    // Built on the first call and then shared, since a benchmark function can be entered several
    // times. Callers reach it before their timed loop, so the costly set-up is not measured.
    static BenchKeys& Instance() {
        static BenchKeys keys;
        return keys;
    }
    const std::vector<uint32_t>& Slots() const { return m_slots; }

private:
    // MakeFolder runs in the initializer, so UKEYSIM_HOME is already set when the store is opened.
    BenchKeys() : m_folder(MakeFolder()) {
        ukeysim::KeyStore store(m_folder);
        // One RSA pair and one certificate serve every container, so key generation is paid for
        // once.
        const auto pkey = ukeysim::CertificateMaker::generateRsa(2048);
        const auto cert = ukeysim::CertificateMaker::make(
            {"Bench Holder", "Bench Bank"}, pkey.get(), nullptr, nullptr, false, 1, 365);
        for (int i = 0; i < kKeys; ++i) {
            ukeysim::VirtualKey key;
            key.name = "bench" + std::to_string(i);
            key.serial = "BENCH" + std::to_string(i);
            key.label = "Bench " + std::to_string(i);
            for (int c = 0; c < kContainers; ++c) {
                const std::string container = "container-" + std::to_string(c);
                for (const uint8_t keySpec : {1, 2}) {
                    ukeysim::ContainerLayout::putKeyPair(key, container, keySpec, pkey.get(), 1);
                    ukeysim::ContainerLayout::putCertificate(key, container, keySpec, cert.get());
                }
            }
            store.createKey(key);
            // The slot numbers come from plugging, so the key must have been created first. They
            // are kept for the command lines of the pkcs11-tool benchmark.
            m_slots.push_back(store.plug(key.name));
        }
    }
    ~BenchKeys() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::filesystem::remove_all(m_folder, ignored);
    }

    static std::string MakeFolder() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "token_bench_XXXXXX").string();
        // mkdtemp replaces the six trailing X in place, so templ holds the real path afterwards.
        if (mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("cannot make the store folder");
        }
        // Child processes inherit the environment, so the pkcs11-tool runs get the same store
        // folder as this process.
        setenv("UKEYSIM_HOME", templ.c_str(), 1);
        return templ;
    }

    std::string m_folder;
    std::vector<uint32_t> m_slots;
};

void BM_LoadTokenList_ZEDA(benchmark::State& state) {
    // Called for its side effect: the store must be in place before the manager is made.
    BenchKeys::Instance();
    CMivraTokenManager manager;
    for (auto _ : state) {
        const auto list = manager.LoadTokenList_ZEDA();
        // Guards against timing an incomplete listing: 10 keys are expected, and 2 * 20 = 40
        // certificates on the first one. The other keys' certificates are not counted.
        if (list->GetCount() != kKeys || list->begin()->GetCertNum() != 2 * kContainers) {
            state.SkipWithError("the keys were not listed in full");
            break;
        }
    }
    state.counters["keys"] = kKeys;
}
BENCHMARK(BM_LoadTokenList_ZEDA)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pkcs11ToolListObjects(benchmark::State& state) {
    std::vector<std::string> commands;
    for (const uint32_t slot : BenchKeys::Instance().Slots()) {
        // The output is discarded so that terminal speed does not enter the result. The quotes
        // keep a module path with spaces in one piece.
        commands.push_back(std::string("pkcs11-tool --module '") + buildconfig::kP11ModulePath +
                           "' --slot " + std::to_string(slot) + " --list-objects >/dev/null 2>&1");
    }
    for (auto _ : state) {
        // One iteration runs all the commands in turn, so its time covers the same ten keys as one
        // LoadTokenList_ZEDA call.
        for (const std::string& command : commands) {
            if (std::system(command.c_str()) != 0) {
                state.SkipWithError("pkcs11-tool failed");
                return;
            }
        }
    }
    state.counters["keys"] = kKeys;
}
BENCHMARK(BM_Pkcs11ToolListObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
