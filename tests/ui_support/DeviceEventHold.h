// Keeps the window's key list as it is while keys are pulled and plugged: while held, the
// device watcher waits in the first notification of a pulled key, so neither that removal nor
// any later key event reaches the window. The watcher goes on when released, or after the
// time-out, so that a test that fails never hangs.
//
// The watcher waits holding the notification centre, so the main thread must not post or
// observe notifications while the hold is on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class DeviceEventHold {
public:
    explicit DeviceEventHold(int timeoutMs);
    // Releases the watcher.
    ~DeviceEventHold();
    DeviceEventHold(const DeviceEventHold&) = delete;
    DeviceEventHold& operator=(const DeviceEventHold&) = delete;

    void hold();
    void release();

private:
    void waitWhileHeld();

    const std::chrono::milliseconds m_timeout;
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_held = false;
};
