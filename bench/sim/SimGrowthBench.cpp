// How a reload through the simulator grows: N plugged keys of one certificate each, read by
// the tool's token manager (token service and module), and one key of N certificates, each
// read with its value, label and ID through the module as a standard client lists them.
// Every iteration reloads the half-size and the full-size case, each once before it is
// timed; the reported time is the full size's, with the ratio full / half beside it (about 2
// when the cost grows linearly).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "contract/Pkcs11.h"
#include "sim/cli/CertificateMaker.h"
#include "sim/store/ContainerLayout.h"
#include "sim/store/KeyStore.h"
#include "token/CMivraTokenManager.h"

namespace {

constexpr int kKeys = 100;
constexpr int kCertificates = 500;

std::string keyName(int i) {
    return "key" + std::to_string(i);
}

// Every key of the runs, made once and unplugged; a case plugs the keys it reads.
class GrowthStore {
public:
    static GrowthStore& Instance() {
        static GrowthStore store;
        return store;
    }

    void PlugOnly(const std::vector<std::string>& names) {
        for (const ukeysim::KeyStore::SlotEntry& slot : m_store.pluggedSlots()) {
            m_store.pull(slot.keyName);
        }
        for (const std::string& name : names) {
            m_store.plug(name);
        }
    }

private:
    GrowthStore() : m_store(MakeFolder()) {
        m_key = ukeysim::CertificateMaker::generateRsa(1024);
        m_cert = ukeysim::CertificateMaker::make({"Growth Holder", "Growth Bank"}, m_key.get(),
                                                 nullptr, nullptr, false, 1, 365);
        for (int i = 0; i < kKeys; ++i) {
            Create(keyName(i), 1);
        }
        Create("certs" + std::to_string(kCertificates / 2), kCertificates / 2);
        Create("certs" + std::to_string(kCertificates), kCertificates);
    }
    ~GrowthStore() {
        std::error_code ignored;
        std::filesystem::remove_all(m_store.path(), ignored);
    }

    void Create(const std::string& name, int certificates) {
        ukeysim::VirtualKey key;
        key.name = name;
        key.serial = "SN-" + name;
        key.label = name;
        key.resetPin("123456");
        for (int c = 0; c < certificates; ++c) {
            const std::string container = "container-" + std::to_string(c);
            ukeysim::ContainerLayout::putKeyPair(key, container, 1, m_key.get(), 1);
            ukeysim::ContainerLayout::putCertificate(key, container, 1, m_cert.get());
        }
        m_store.createKey(key);
    }

    static std::string MakeFolder() {
        std::string templ = (std::filesystem::temp_directory_path() / "sim_growth_XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("cannot make the store folder");
        }
        setenv("UKEYSIM_HOME", templ.c_str(), 1);
        setenv("UKEYSIM_PBKDF2_ITERATIONS", "1000", 1);
        return templ;
    }

    ukeysim::KeyStore m_store;
    ukeysim::EvpPkeyPtr m_key;
    ukeysim::X509Ptr m_cert;
};

// One size of a case: the keys plugged for it and how many items its reload must read.
struct GrowthCase {
    std::vector<std::string> keys;
    size_t items;
};
using Reload = std::function<size_t()>;

// Seconds of one reload of the case, after one untimed; nullopt when it read too little.
std::optional<double> Seconds(const GrowthCase& size, const Reload& reload) {
    GrowthStore::Instance().PlugOnly(size.keys);
    reload();
    const auto start = std::chrono::steady_clock::now();
    const size_t items = reload();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return items == size.items ? std::optional(seconds) : std::nullopt;
}

// Reports the full size's time, the half size's and the ratio of the two.
void MeasureGrowth(benchmark::State& state, const GrowthCase& half, const GrowthCase& full,
                   const Reload& reload) {
    double halfTotal = 0;
    double fullTotal = 0;
    for (auto _ : state) {
        const std::optional<double> halfTime = Seconds(half, reload);
        const std::optional<double> fullTime = Seconds(full, reload);
        if (!halfTime || !fullTime) {
            state.SkipWithError("the reload did not read every item");
            return;
        }
        halfTotal += *halfTime;
        fullTotal += *fullTime;
        state.SetIterationTime(*fullTime);
    }
    state.counters["half_ms"] =
        benchmark::Counter(halfTotal * 1000 / static_cast<double>(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(halfTotal > 0 ? fullTotal / halfTotal : 0);
}

void BM_ReloadKeys(benchmark::State& state) {
    GrowthStore::Instance();
    GrowthCase full{{}, kKeys};
    for (int i = 0; i < kKeys; ++i) {
        full.keys.push_back(keyName(i));
    }
    const GrowthCase half{{full.keys.begin(), full.keys.begin() + kKeys / 2}, kKeys / 2};
    CMivraTokenManager manager;
    MeasureGrowth(state, half, full,
                  [&] { return static_cast<size_t>(manager.LoadTokenList_ZEDA()->GetCount()); });
    state.counters["keys"] = kKeys;
}
BENCHMARK(BM_ReloadKeys)->Unit(benchmark::kMillisecond)->UseManualTime();

// A standard client's listing of every certificate on the plugged key; the count it read.
CK_ULONG ListCertificates(CK_FUNCTION_LIST_PTR f) {
    CK_SLOT_ID slot = 0;
    CK_ULONG slotCount = 1;
    CK_TOKEN_INFO info;
    CK_SESSION_HANDLE session = 0;
    if (f->C_GetSlotList(CK_TRUE, &slot, &slotCount) != CKR_OK || slotCount != 1 ||
        f->C_GetTokenInfo(slot, &info) != CKR_OK ||
        f->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK) {
        return 0;
    }
    CK_OBJECT_CLASS certificate = CKO_CERTIFICATE;
    CK_ATTRIBUTE templ{CKA_CLASS, &certificate, sizeof certificate};
    std::vector<CK_OBJECT_HANDLE> found(kCertificates + 1);
    CK_ULONG count = 0;
    f->C_FindObjectsInit(session, &templ, 1);
    f->C_FindObjects(session, found.data(), found.size(), &count);
    f->C_FindObjectsFinal(session);
    CK_ULONG read = 0;
    for (CK_ULONG i = 0; i < count; ++i) {
        CK_ATTRIBUTE values[] = {
            {CKA_VALUE, nullptr, 0}, {CKA_LABEL, nullptr, 0}, {CKA_ID, nullptr, 0}};
        if (f->C_GetAttributeValue(session, found[i], values, 3) != CKR_OK) {
            continue;
        }
        std::vector<std::vector<CK_BYTE>> buffers;
        for (CK_ATTRIBUTE& value : values) {
            buffers.emplace_back(value.ulValueLen);
            value.pValue = buffers.back().data();
        }
        read += f->C_GetAttributeValue(session, found[i], values, 3) == CKR_OK ? 1 : 0;
    }
    f->C_CloseSession(session);
    return read;
}

void BM_ReloadCertificates(benchmark::State& state) {
    GrowthStore::Instance();
    CK_FUNCTION_LIST_PTR f = nullptr;
    // The token manager of the other case may have initialised the module already.
    const CK_RV started = C_GetFunctionList(&f) == CKR_OK ? f->C_Initialize(nullptr) : CKR_OK;
    if (f == nullptr || (started != CKR_OK && started != CKR_CRYPTOKI_ALREADY_INITIALIZED)) {
        state.SkipWithError("the module did not start");
        return;
    }
    const GrowthCase half{{"certs" + std::to_string(kCertificates / 2)}, kCertificates / 2};
    const GrowthCase full{{"certs" + std::to_string(kCertificates)}, kCertificates};
    MeasureGrowth(state, half, full, [f] { return static_cast<size_t>(ListCertificates(f)); });
    state.counters["certificates"] = kCertificates;
}
BENCHMARK(BM_ReloadCertificates)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
