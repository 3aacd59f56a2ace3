// The event stream: appended events and plugs, pulls and changes made by another process.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "contract/TokenService.h"
#include "tests/sim_support/TempStore.h"

extern char** environ;

namespace ukeysim::testing {
namespace {

// Runs ukeysim with the arguments and waits for it; true when it succeeded.
bool runUkeysim(std::vector<std::string> args) {
    args.insert(args.begin(), UKEYSIM_PROGRAM);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    return posix_spawn(&pid, UKEYSIM_PROGRAM, nullptr, nullptr, argv.data(), environ) == 0 &&
           waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class TokenEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_slot = m_temp.createKey("k1");
        m_temp.createKey("k2", false);
        ASSERT_EQ(P11_TOKEN_ContextInit(), 0u);
    }

    // Waits on another thread, so that the test fails instead of hanging when nothing comes.
    _S_EVENT_INFO nextEvent() {
        auto waiting = std::async(std::launch::async, [] {
            _S_EVENT_INFO event{};
            const uint32_t rv = P11_TOKEN_WaitEvent(0, 0, &event);
            EXPECT_EQ(rv, 0u);
            return event;
        });
        if (waiting.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "no event within 10 s";
            _S_EVENT_INFO release{};
            release.dwEventType = 999;
            P11_TOKEN_AppendEvent(&release);
        }
        return waiting.get();
    }

    TempStore m_temp;
    uint32_t m_slot = 0;
};

TEST_F(TokenEventTest, AppendedEventsComeBackInOrder) {
    for (const uint32_t type : {DATA_ADDCERT, SLOT_EVENT_5}) {
        _S_EVENT_INFO event{};
        event.dwEventType = type;
        event.dwSlotID = m_slot;
        ASSERT_EQ(P11_TOKEN_AppendEvent(&event), 0u);
    }
    EXPECT_EQ(nextEvent().dwEventType, DATA_ADDCERT);
    const _S_EVENT_INFO second = nextEvent();
    EXPECT_EQ(second.dwEventType, SLOT_EVENT_5);
    EXPECT_EQ(second.dwSlotID, m_slot);
}

TEST_F(TokenEventTest, PlugChangeAndPullInAnotherProcessWakeTheWaiter) {
    struct Step {
        std::vector<std::string> args;
        uint32_t type;
        uint32_t slot;
    };
    const std::vector<Step> steps = {
        {{"plug", "k2"}, SLOT_DEVICEARRIVAL, 2},
        {{"set", "k2", "--label", "changed"}, DATA_ADDCERT, 2},
        {{"pull", "k2"}, SLOT_DEVICEREMOVE, 2},
        // A change to a key that is not plugged is nobody's event.
        {{"set", "k2", "--label", "unseen"}, 0, 0},
        {{"set", "k1", "--label", "seen"}, DATA_ADDCERT, 1},
    };
    for (const Step& step : steps) {
        auto waiting = std::async(std::launch::async, [this] { return nextEvent(); });
        ASSERT_TRUE(runUkeysim(step.args)) << step.args[0];
        if (step.type == 0) {
            _S_EVENT_INFO marker{};
            marker.dwEventType = 777;
            P11_TOKEN_AppendEvent(&marker);
            EXPECT_EQ(waiting.get().dwEventType, 777u);
            continue;
        }
        const _S_EVENT_INFO event = waiting.get();
        EXPECT_EQ(event.dwEventType, step.type) << step.args[0];
        EXPECT_EQ(event.dwSlotID, step.slot) << step.args[0];
    }
}

TEST_F(TokenEventTest, ReportedSlotsEqualTheStoreAfterTheWaiterStalledThroughAStorm) {
    // Enough plugs and pulls to overflow the kernel's event queue while nobody reads it.
    std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
    size_t queueLimit = 16384;
    limitFile >> queueLimit;
    if (queueLimit > 100000) {
        GTEST_SKIP() << "event queue of " << queueLimit << " is too long to fill in a test";
    }
    KeyStore& store = m_temp.store();
    std::set<uint32_t> reported = {m_slot};
    store.pull("k1");  // queued first, so the storm's last kept event is a plug
    // What the store's plug and pull do on disk, without their fsyncs, to be quick.
    const std::filesystem::path staged = store.path() / ".tmp" / "staged";
    const std::filesystem::path slot = store.slotsPath() / "1";
    for (size_t i = 0; i < queueLimit / 2 + 64; ++i) {
        std::ofstream(staged) << "k2\n";
        std::filesystem::rename(staged, slot);
        std::filesystem::remove(slot);
    }

    // The first wait reads all the kernel has; an event appended after it comes last.
    const auto apply = [&reported](const _S_EVENT_INFO& event) {
        if (event.dwEventType == SLOT_DEVICEARRIVAL) {
            reported.insert(event.dwSlotID);
        } else if (event.dwEventType == SLOT_DEVICEREMOVE) {
            reported.erase(event.dwSlotID);
        }
    };
    apply(nextEvent());
    _S_EVENT_INFO marker{};
    marker.dwEventType = 777;
    P11_TOKEN_AppendEvent(&marker);
    for (_S_EVENT_INFO event = nextEvent(); event.dwEventType != 777; event = nextEvent()) {
        apply(event);
    }
    std::set<uint32_t> plugged;
    for (const KeyStore::SlotEntry& slot : store.pluggedSlots()) {
        plugged.insert(slot.slotId);
    }
    EXPECT_EQ(reported, plugged);
}

// A wait on a store that cannot be watched fails at once instead of blocking.
uint32_t waitResultWithin(std::chrono::seconds limit) {
    auto waiting = std::async(std::launch::async, [] {
        _S_EVENT_INFO event{};
        return P11_TOKEN_WaitEvent(0, 0, &event);
    });
    if (waiting.wait_for(limit) != std::future_status::ready) {
        _S_EVENT_INFO release{};
        release.dwEventType = 999;
        P11_TOKEN_AppendEvent(&release);
        waiting.get();
        return 0;
    }
    return waiting.get();
}

void setOthersMayWrite(const std::filesystem::path& folder, bool mayWrite) {
    std::filesystem::permissions(
        folder, std::filesystem::perms::others_write,
        mayWrite ? std::filesystem::perm_options::add : std::filesystem::perm_options::remove);
}

TEST_F(TokenEventTest, AStoreRemovedAndMadeAgainIsWatchedAgain) {
    std::filesystem::remove_all(m_temp.path());
    const _S_EVENT_INFO pulled = nextEvent();
    EXPECT_EQ(pulled.dwEventType, SLOT_DEVICEREMOVE);
    EXPECT_EQ(pulled.dwSlotID, m_slot);
    // Nothing to watch until the store is made again; the folder is not made by waiting.
    EXPECT_NE(waitResultWithin(std::chrono::seconds(5)), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_temp.path()));

    ASSERT_TRUE(runUkeysim({"create", "k3", "--pin", "123456", "--plug"}));
    const _S_EVENT_INFO plugged = nextEvent();
    EXPECT_EQ(plugged.dwEventType, SLOT_DEVICEARRIVAL);
    EXPECT_EQ(plugged.dwSlotID, 1u);
    auto waiting = std::async(std::launch::async, [this] { return nextEvent(); });
    ASSERT_TRUE(runUkeysim({"pull", "k3"}));
    EXPECT_EQ(waiting.get().dwEventType, SLOT_DEVICEREMOVE);
}

TEST_F(TokenEventTest, APullWhileTheStoreIsRefusedIsReportedOnceItIsMended) {
    setOthersMayWrite(m_temp.path(), true);
    // A change the stream cannot read in the refused store, then a pull.
    m_temp.store().modifyKey("k1", [](VirtualKey& key) { key.label = "changed"; });
    m_temp.store().pull("k1");
    std::set<uint32_t> events;
    for (int attempt = 0; attempt < 3 && !events.contains(SLOT_DEVICEREMOVE); ++attempt) {
        _S_EVENT_INFO event{};
        if (P11_TOKEN_WaitEvent(0, 0, &event) == 0) {
            events.insert(event.dwEventType);
        }
    }
    setOthersMayWrite(m_temp.path(), false);
    EXPECT_TRUE(events.contains(SLOT_DEVICEREMOVE));
    auto waiting = std::async(std::launch::async, [this] { return nextEvent(); });
    ASSERT_TRUE(runUkeysim({"plug", "k2"}));
    const _S_EVENT_INFO plugged = waiting.get();
    EXPECT_EQ(plugged.dwEventType, SLOT_DEVICEARRIVAL);
}

// So that a waiter learns of it: the store folder's mode is all that changes.
TEST_F(TokenEventTest, AStoreRefusedWhileWatchedFailsTheWaitsUntilMended) {
    setOthersMayWrite(m_temp.path(), true);
    EXPECT_NE(waitResultWithin(std::chrono::seconds(5)), 0u);
    EXPECT_NE(waitResultWithin(std::chrono::seconds(5)), 0u);
    setOthersMayWrite(m_temp.path(), false);
    ASSERT_TRUE(runUkeysim({"plug", "k2"}));
    // Then the keys are read again, as after any rescan.
    const _S_EVENT_INFO plugged = nextEvent();
    EXPECT_EQ(plugged.dwEventType, SLOT_DEVICEARRIVAL);
    EXPECT_EQ(plugged.dwSlotID, 2u);
    EXPECT_EQ(nextEvent().dwEventType, DATA_ADDCERT);
}

TEST(TokenEventRefusedTest, AStoreRefusedAtFirstIsWatchedOnceMended) {
    TempStore temp;
    temp.createKey("k1", false);
    setOthersMayWrite(temp.path(), true);
    EXPECT_NE(P11_TOKEN_ContextInit(), 0u);
    EXPECT_NE(waitResultWithin(std::chrono::seconds(5)), 0u);
    setOthersMayWrite(temp.path(), false);
    ASSERT_EQ(P11_TOKEN_ContextInit(), 0u);
    auto waiting = std::async(std::launch::async, [] {
        _S_EVENT_INFO event{};
        EXPECT_EQ(P11_TOKEN_WaitEvent(0, 0, &event), 0u);
        return event;
    });
    ASSERT_TRUE(runUkeysim({"plug", "k1"}));
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get().dwEventType, SLOT_DEVICEARRIVAL);
}

}  // namespace
}  // namespace ukeysim::testing
