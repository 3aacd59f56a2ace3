// The device watcher: one thread for the life of the process that waits on the token
// service for key events and posts a notification for each.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

struct _S_EVENT_INFO;

class DeviceWatcher {
public:
    DeviceWatcher() = delete;

    // Starts the thread on the first call; later calls do nothing. The thread is never
    // joined: it blocks in the token service until the process ends; a failed wait is
    // tried again after a bounded delay. From the process's end on, it neither enters the
    // service nor posts again.
    static void start();

private:
    // Held while the watcher works between its waits; the process's end takes it for good.
    static const std::shared_ptr<std::timed_mutex>& workLock();
    static void deviceChangeThread();
    static std::chrono::milliseconds retryDelay(unsigned failures);
    // The token service lists the slots (the wait may fail while it does).
    static bool slotListAnswers();
    static void handleEvent(const _S_EVENT_INFO& event);
};
