// Reads 10 plugged keys with 20 containers each the way the tool's loader does: token
// information, a session, the name markers, and per container and key spec the private key's
// attributes and the certificate. Reports the time per key.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "contract/Pkcs11.h"
#include "tests/sim_support/TempStore.h"

namespace {

using ukeysim::testing::TempStore;

constexpr int kKeys = 10;
constexpr int kContainers = 20;

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count. The static flag's initialiser runs once, so only the first call builds the 10 × 20
// containers and later calls get the same store.
TempStore& populatedStore() {
    static TempStore temp;
    static const bool filled = [] {
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "bench" + std::to_string(k);
            temp.createKey(key);
            for (int c = 0; c < kContainers; ++c) {
                temp.addRsaContainer(key, "container-" + std::to_string(c), 1, true);
            }
        }
        return true;
    }();
    (void)filled;
    return temp;
}

// Each attribute in templ points at the caller's own variables, which must stay alive until the
// call returns. At most maxCount handles come back and further matches are dropped; if the search
// fails, got stays 0 and the result is empty.
std::vector<CK_OBJECT_HANDLE> find(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE session,
                                   std::vector<CK_ATTRIBUTE> templ, CK_ULONG maxCount) {
    std::vector<CK_OBJECT_HANDLE> found(maxCount);
    CK_ULONG got = 0;
    f->C_FindObjectsInit(session, templ.data(), templ.size());
    f->C_FindObjects(session, found.data(), maxCount, &got);
    // PKCS#11 allows one active search per session, so this one must end before readContainer
    // starts the next on the same session.
    f->C_FindObjectsFinal(session);
    found.resize(got);
    return found;
}

// The name is taken by value because CK_ATTRIBUTE needs a pointer to writable bytes. If no private
// key matches the name and key spec, the loop does not run and no certificate is looked up.
void readContainer(CK_FUNCTION_LIST_PTR f, CK_SESSION_HANDLE session, std::vector<CK_BYTE> name,
                   CK_BYTE keySpec) {
    CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY;
    CK_OBJECT_CLASS certificate = CKO_CERTIFICATE;
    const auto keys = find(f, session,
                           {{CKA_CLASS, &privateKey, sizeof privateKey},
                            {0x80000004, name.data(), name.size()},
                            {0x80000003, &keySpec, 1}},
                           2);
    for (const CK_OBJECT_HANDLE key : keys) {
        CK_KEY_TYPE keyType = 0;
        CK_BYTE vendorByte = 0;
        CK_BYTE vendorNumber[8];
        // 512 bytes hold the modulus of an RSA key of up to 4096 bits (4096 / 8 = 512).
        CK_BYTE modulus[512];
        CK_ATTRIBUTE templ[] = {{CKA_KEY_TYPE, &keyType, sizeof keyType},
                                {0x80000002, &vendorByte, 1},
                                {0x80000006, vendorNumber, sizeof vendorNumber},
                                {CKA_MODULUS, modulus, sizeof modulus}};
        f->C_GetAttributeValue(session, key, templ, 4);
        const auto certs = find(f, session,
                                {{CKA_CLASS, &certificate, sizeof certificate},
                                 {0x80000003, &keySpec, 1},
                                 {0x80000004, name.data(), name.size()}},
                                2);
        std::vector<CK_BYTE> der(32768);
        CK_ATTRIBUTE value{CKA_VALUE, der.data(), der.size()};
        if (!certs.empty()) {
            f->C_GetAttributeValue(session, certs.front(), &value, 1);
        }
        // The call replaces the buffer size in ulValueLen with the certificate's real length;
        // using it here keeps the compiler from dropping the result.
        benchmark::DoNotOptimize(value.ulValueLen);
    }
}

void readKey(CK_FUNCTION_LIST_PTR f, CK_SLOT_ID slot) {
    CK_TOKEN_INFO info;
    f->C_GetTokenInfo(slot, &info);
    CK_SESSION_HANDLE session = 0;
    f->C_OpenSession(slot, 0x80010006, nullptr, nullptr, &session);
    CK_OBJECT_CLASS data = CKO_DATA;
    // The search compares 12 bytes: the 11 characters of the text and its terminating zero.
    char marker[] = "mivra-names";
    const auto markers =
        find(f, session, {{CKA_CLASS, &data, sizeof data}, {CKA_VALUE, marker, 12}}, 100);
    for (const CK_OBJECT_HANDLE object : markers) {
        std::vector<CK_BYTE> name(128);
        CK_ATTRIBUTE entry{0x80000004, name.data(), name.size()};
        // A name longer than the 128-byte buffer makes the call fail, and the length it leaves
        // behind must not reach resize().
        if (f->C_GetAttributeValue(session, object, &entry, 1) != CKR_OK) {
            continue;
        }
        // Attribute values match on exact length, so the buffer is cut to the name: an 11-byte
        // name left at 128 bytes would find no key.
        name.resize(entry.ulValueLen);
        readContainer(f, session, name, 1);
        readContainer(f, session, name, 2);
    }
    f->C_CloseSession(session);
}

void BM_EnumeratePluggedKeys(benchmark::State& state) {
    // Filled before the module is initialised and outside the loop, so building the store is not
    // timed.
    populatedStore();
    CK_FUNCTION_LIST_PTR f = nullptr;
    C_GetFunctionList(&f);
    f->C_Initialize(nullptr);
    for (auto _ : state) {
        CK_SLOT_ID slots[kKeys];
        // Goes in as the room in slots and comes back as the number of slots, so it is set again
        // in each iteration.
        CK_ULONG slotCount = kKeys;
        f->C_GetSlotList(CK_TRUE, slots, &slotCount);
        for (CK_ULONG i = 0; i < slotCount; ++i) {
            readKey(f, slots[i]);
        }
    }
    f->C_Finalize(nullptr);
    // The rate is keys times iterations over the elapsed time, then inverted: 5 iterations in 1 s
    // give 50 keys per second, shown as 0.02 s per key.
    state.counters["per_key"] = benchmark::Counter(
        kKeys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EnumeratePluggedKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
