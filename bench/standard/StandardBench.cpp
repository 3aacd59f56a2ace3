// The standard token service over SoftHSM2: reloading a token of 20 certificates against
// pkcs11-tool listing the same token, and the process's CPU time while the service's slot
// poll waits with nothing changing.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "token/CMivraTokenManager.h"
#include "token/CStandardTokenService.h"

extern char** environ;

namespace {

constexpr int kCertificates = 20;

// Runs a program found through PATH and waits for it to end. The result is the raw wait status,
// not the exit code: 0 means a normal exit with code 0, and -1 remains if the program could not be
// spawned. The arguments are copied so that args can point at writable strings that outlive the
// spawn.
int Run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& arg : argv) {
        args.push_back(arg.data());
    }
    // The argument array of a spawned program must end with a null pointer.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// The token, made once per run, with the standard service over SoftHSM2 in use.
struct BenchToken {
    std::filesystem::path folder;
    // True only when the folder was made and the script exited with 0; each benchmark checks it
    // before it uses the token.
    bool ready = false;

    BenchToken() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ukey-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder = pattern;
        ready = Run({"sh", SOFTHSM_CERTS_SCRIPT, folder.string(), SOFTHSM2_MODULE_PATH,
                     std::to_string(kCertificates)}) == 0;
        // SoftHSM2 finds its token folder through this variable, so it is set before the service
        // is created. Child processes get it too through environ, which lets pkcs11-tool see the
        // same token.
        setenv("SOFTHSM2_CONF", (folder / "softhsm2.conf").c_str(), 1);
        ITokenService::Use(std::make_unique<CStandardTokenService>(SOFTHSM2_MODULE_PATH));
    }
    ~BenchToken() {
        // With an error code remove_all reports failure instead of throwing out of the destructor;
        // an empty folder path removes nothing.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Made on first use and shared by the benchmarks; a failed setup is not tried again, and the
// folder goes when the process exits.
BenchToken& Token() {
    static BenchToken token;
    return token;
}

void BM_ReloadStandard_KeyModel(benchmark::State& state) {
    if (!Token().ready) {
        state.SkipWithError("SoftHSM2 token not made");
        return;
    }
    CMivraTokenManager manager;
    for (auto _ : state) {
        const CMivraTokenManager::TokenListPtr list = manager.LoadTokenList_ZEDA();
        // A partial load would look faster than it is, so anything but one token with all 20
        // certificates valid stops the run.
        if (list->GetCount() != 1 || list->begin()->GetValidCertCount() != kCertificates) {
            state.SkipWithError("the token did not load whole");
            return;
        }
    }
}
BENCHMARK(BM_ReloadStandard_KeyModel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReloadStandard_Pkcs11Tool(benchmark::State& state) {
    if (!Token().ready) {
        state.SkipWithError("SoftHSM2 token not made");
        return;
    }
    for (auto _ : state) {
        // Each iteration pays for starting the process and loading the module as well as for the
        // listing. The label must be that of the token the script made.
        if (Run({"pkcs11-tool", "--module", SOFTHSM2_MODULE_PATH, "--token-label", "bench",
                 "--list-objects"}) != 0) {
            state.SkipWithError("pkcs11-tool failed");
            return;
        }
    }
}
BENCHMARK(BM_ReloadStandard_Pkcs11Tool)->Unit(benchmark::kMillisecond)->UseRealTime();

// The clock counts all threads of the process, so polling is included whichever thread does it.
double ProcessCpuSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The waiter polls the slot list for state.range(0) seconds with nothing plugged or pulled;
// cpu_percent is the process's CPU time over that wall time.
void BM_IdlePoll(benchmark::State& state) {
    if (!Token().ready) {
        state.SkipWithError("SoftHSM2 token not made");
        return;
    }
    ITokenService& service = ITokenService::Current();
    (void)service.ContextInit();
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        // WaitEvent blocks, so it gets its own thread while this one sleeps, which costs next to
        // no CPU time.
        std::thread waiter([&service] {
            _S_EVENT_INFO event = {};
            (void)service.WaitEvent(&event);
        });
        std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
        // No key changes during the run, so this event is what ends the wait; it must be appended
        // before join(), which would otherwise keep blocking.
        _S_EVENT_INFO wake = {};
        wake.dwEventType = DATA_ADDCERT;
        (void)service.AppendEvent(&wake);
        waiter.join();
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        // For example, 0.03 s of CPU time over 60 s gives 0.05 percent.
        state.counters["cpu_percent"] = 100.0 * cpu / static_cast<double>(state.range(0));
    }
}
// One iteration already lasts 60 s, so the count is fixed instead of left to the library.
BENCHMARK(BM_IdlePoll)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
