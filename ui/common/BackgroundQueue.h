// Work items run on the shared thread pool one at a time, in the order queued: the list
// changes of a pull and a plug of the same slot then reach the key list in the order the
// device events came. Their owner can wait for the ones still queued or running before it
// goes away.
#pragma once

#include <condition_variable>
#include <deque>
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
    // Runs the queued items until none is left; one such run at a time.
    void drain();

    std::mutex m_lock;
    std::condition_variable m_idle;
    // The running item stays at the front until it has finished.
    std::deque<std::function<void()>> m_items;
};
