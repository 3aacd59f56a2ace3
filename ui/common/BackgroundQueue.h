// Work items on the shared thread pool, counted so that their owner can wait for the ones
// still running before it goes away.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

class BackgroundQueue {
public:
    BackgroundQueue() = default;
    // Waits for the work items still queued or running.
    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    void async(std::function<void()> work);
    void waitForDone();

private:
    void finished();

    std::mutex m_lock;
    std::condition_variable m_idle;
    int m_pending = 0;
};
