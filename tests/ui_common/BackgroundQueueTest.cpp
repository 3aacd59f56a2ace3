// The list work queue: a pull and a plug of the same slot must reach the key list in the order
// the device events came, so the queue runs its items one at a time, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/common/BackgroundQueue.h"

namespace {

using namespace std::chrono_literals;

// What the items did, seen from the test's thread.
class Journal {
public:
    void started(int item) {
        std::lock_guard guard(m_lock);
        m_started.push_back(item);
        m_changed.notify_all();
    }
    // Waits (at most `bound`) until `item` has started; whether it did.
    bool waitForStart(int item, std::chrono::milliseconds bound) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, bound, [&] {
            return std::find(m_started.begin(), m_started.end(), item) != m_started.end();
        });
    }
    void release() {
        std::lock_guard guard(m_lock);
        m_released = true;
        m_changed.notify_all();
    }
    void waitForRelease() {
        std::unique_lock guard(m_lock);
        m_changed.wait_for(guard, 10s, [this] { return m_released; });
    }
    std::vector<int> started() {
        std::lock_guard guard(m_lock);
        return m_started;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> m_started;
    bool m_released = false;
};

TEST(BackgroundQueueTest, LaterItemsWaitForTheRunningOneAndRunInOrder) {
    Journal journal;
    BackgroundQueue queue;
    queue.async([&] {
        journal.started(1);
        journal.waitForRelease();
    });
    for (int item = 2; item <= 5; ++item) {
        queue.async([&journal, item] { journal.started(item); });
    }
    ASSERT_TRUE(journal.waitForStart(1, 10s));
    EXPECT_FALSE(journal.waitForStart(2, 200ms)) << "an item started beside the running one";
    journal.release();
    queue.waitForDone();
    EXPECT_EQ(journal.started(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(BackgroundQueueTest, ItemsQueuedByAnItemRunAfterItAndAreWaitedFor) {
    Journal journal;
    BackgroundQueue queue;
    queue.async([&] {
        journal.started(1);
        queue.async([&] { journal.started(2); });
    });
    queue.waitForDone();
    EXPECT_EQ(journal.started(), (std::vector<int>{1, 2}));
}

TEST(BackgroundQueueTest, GoingAwayWaitsForTheRunningAndQueuedItems) {
    Journal journal;
    std::atomic<bool> finished = false;
    {
        BackgroundQueue queue;
        queue.async([&] {
            journal.started(1);
            std::this_thread::sleep_for(50ms);
        });
        queue.async([&] { finished = true; });
        ASSERT_TRUE(journal.waitForStart(1, 10s));
    }
    EXPECT_TRUE(finished);
}

}  // namespace
