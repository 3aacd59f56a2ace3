// A PIN verification through the token service (the PIN pad's callback called directly)
// against `pkcs11-tool --login --pin … --list-slots`, and a certificate container deleted
// through the key model against `pkcs11-tool --delete-object` of the same objects. Wall
// time: pkcs11-tool runs in child processes. PINs use the store's real hash cost.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "BuildConfig.h"
#include "contract/TokenService.h"
#include "sim/cli/CertificateMaker.h"
#include "sim/store/ContainerLayout.h"
#include "sim/store/KeyStore.h"
#include "token/CMivraPinpad.h"
#include "token/CMivraTokenItem.h"
#include "token/CMivraTokenManager.h"

namespace {

constexpr const char* kPin = "123456";
constexpr const char* kContainer = "bench-cert";
constexpr const char* kContainerId = "62656e63682d63657274";  // "bench-cert" in hex

// One plugged key in a store folder of this run, removed at exit.
class BenchKey {
public:
    static BenchKey& Instance() {
        static BenchKey key;
        return key;
    }
    uint32_t Slot() const { return m_slot; }
    // Puts the container back: an RSA key pair with its certificate.
    void AddContainer() {
        m_store.modifyKey("bench", [this](ukeysim::VirtualKey& key) {
            ukeysim::ContainerLayout::putKeyPair(key, kContainer, 1, m_pkey.get(), 1);
            ukeysim::ContainerLayout::putCertificate(key, kContainer, 1, m_cert.get());
        });
    }
    std::string Tool(const std::string& arguments) const {
        return std::string("pkcs11-tool --module '") + buildconfig::kP11ModulePath + "' --slot " +
               std::to_string(m_slot) + " " + arguments + " >/dev/null 2>&1";
    }

private:
    BenchKey()
        : m_folder(MakeFolder()),
          m_store(m_folder),
          m_pkey(ukeysim::CertificateMaker::generateRsa(2048)),
          m_cert(ukeysim::CertificateMaker::make({"Bench Holder", "Bench Bank"}, m_pkey.get(),
                                                 nullptr, nullptr, false, 1, 365)) {
        ukeysim::VirtualKey key;
        key.name = "bench";
        key.serial = "BENCHKEY";
        key.resetPin(kPin);
        m_store.createKey(key);
        m_slot = m_store.plug("bench");
        setenv("UKEY_TEST_PIN", kPin, 1);
        CMivraPinpad::SetLibraryPath(BENCH_PINPAD_LIBRARY);
    }
    ~BenchKey() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    static std::string MakeFolder() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "keyops_bench_XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("cannot make the store folder");
        }
        setenv("UKEYSIM_HOME", templ.c_str(), 1);
        return templ;
    }

    std::string m_folder;
    ukeysim::KeyStore m_store;
    ukeysim::EvpPkeyPtr m_pkey;
    ukeysim::X509Ptr m_cert;
    uint32_t m_slot = 0;
};

void BM_VerifyPin_TokenService(benchmark::State& state) {
    const uint32_t slot = BenchKey::Instance().Slot();
    for (auto _ : state) {
        if (P11_TOKEN_Login(slot, reinterpret_cast<const uint8_t*>(kPin),
                            static_cast<uint32_t>(std::strlen(kPin))) != 0) {
            state.SkipWithError("the PIN was refused");
            break;
        }
    }
}
BENCHMARK(BM_VerifyPin_TokenService)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VerifyPin_Pkcs11Tool(benchmark::State& state) {
    const std::string command =
        BenchKey::Instance().Tool(std::string("--login --pin ") + kPin + " --list-slots");
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("pkcs11-tool failed");
            break;
        }
    }
}
BENCHMARK(BM_VerifyPin_Pkcs11Tool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeleteContainer_KeyModel(benchmark::State& state) {
    BenchKey& key = BenchKey::Instance();
    CMivraTokenManager manager;
    for (auto _ : state) {
        state.PauseTiming();
        key.AddContainer();
        const auto item = manager.AddTokenList_ZEDA(key.Slot())->Lookup(key.Slot());
        state.ResumeTiming();
        if (item == nullptr || item->DeleteCert(kContainer, key.Slot(), 0) != 0) {
            state.SkipWithError("the container was not deleted");
            break;
        }
    }
}
BENCHMARK(BM_DeleteContainer_KeyModel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The key pair and certificate of the container, found by their CKA_ID (the container name),
// one by one; the model also removes the container's name marker.
void BM_DeleteContainer_Pkcs11Tool(benchmark::State& state) {
    BenchKey& key = BenchKey::Instance();
    std::string commands;
    for (const char* type : {"privkey", "pubkey", "cert"}) {
        commands += key.Tool(std::string("--login --pin ") + kPin + " --delete-object --type " +
                             type + " --id " + kContainerId) +
                    " && ";
    }
    commands += "true";
    for (auto _ : state) {
        state.PauseTiming();
        key.AddContainer();
        state.ResumeTiming();
        if (std::system(commands.c_str()) != 0) {
            state.SkipWithError("pkcs11-tool failed");
            break;
        }
    }
}
BENCHMARK(BM_DeleteContainer_Pkcs11Tool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
