// The standard service's threads all at once over our simulated module: its slot waiter,
// the device watcher's wait, list loads and logins on other threads, while keys come and go
// and the module starts anew. Run under ThreadSanitizer: a race on the service's state or the
// slot sessions shows there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim_support/TempStore.h"
#include "tests/support/StressSize.h"
#include "token/CInsideP11Load.h"
#include "token/CMivraTokenManager.h"
#include "token/CStandardTokenService.h"

namespace {

using ukeysim::testing::TempStore;

TEST(StandardServiceStress, WaiterLoadsAndLoginsWhileKeysComeAndGo) {
    TempStore keys;
    for (const char* name : {"one", "two"}) {
        keys.createKey(name, false);
    }
    ITokenService::Use(std::make_unique<CStandardTokenService>(SIM_P11_MODULE_PATH));
    ITokenService& service = ITokenService::Current();
    // An earlier case of this process may have finalised the module.
    (void)service.Reinitialise();
    ASSERT_EQ(service.ContextInit(), 0u);
    std::atomic<bool> done{false};
    std::atomic<int> events{0};
    std::thread watcher([&] {
        _S_EVENT_INFO event = {};
        while (!done && service.WaitEvent(&event) == 0) {
            ++events;
        }
    });
    CMivraTokenManager manager;
    std::shared_mutex keyWork;
    // Readers would starve the new start's wait for the lock.
    std::atomic<bool> pausing{false};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 2; ++worker) {
        workers.emplace_back([&] {
            while (!done) {
                if (pausing) {
                    std::this_thread::yield();
                    continue;
                }
                std::shared_lock work(keyWork);
                const CMivraTokenManager::TokenListPtr list = manager.LoadTokenList_ZEDA();
                for (const CMivraTokenItem& item : *list) {
                    (void)service.Login(item.GetSlotID(),
                                        reinterpret_cast<const uint8_t*>(TempStore::kPin), 6);
                }
            }
        });
    }
    const int rounds = stressSize(40, 4);
    for (int round = 0; round < rounds; ++round) {
        const std::string name = round % 2 == 0 ? "one" : "two";
        keys.store().plug(name);
        if (round % 8 == 7) {
            // As Refresh does, while no other key work runs.
            pausing = true;
            std::unique_lock alone(keyWork);
            ASSERT_EQ(service.Reinitialise(), 0u);
            pausing = false;
        }
        keys.store().pull(name);
    }
    // A plug and pull close together may read as no change at all; one left plugged is seen.
    const int before = events;
    keys.store().plug("one");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events == before && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    done = true;
    _S_EVENT_INFO wake = {};
    wake.dwEventType = DATA_ADDCERT;
    (void)service.AppendEvent(&wake);
    for (std::thread& worker : workers) {
        worker.join();
    }
    watcher.join();
    EXPECT_GT(events.load(), before);
    // Ends the slot waiter's wait inside the module before the process ends.
    (void)s_p11Load.GetFunctionList()->C_Finalize(nullptr);
}

}  // namespace
