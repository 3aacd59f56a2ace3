// The device watcher: one thread for the life of the process that waits on the token
// service for key events and posts a notification for each.
#pragma once

#include <cstdint>

struct _S_EVENT_INFO;

class DeviceWatcher {
public:
    DeviceWatcher() = delete;

    // Starts the thread on the first call; later calls do nothing. The thread is never
    // joined: it blocks in the token service until a wait fails or the process ends.
    static void start();

private:
    static void deviceChangeThread();
    static void handleEvent(const _S_EVENT_INFO& event);
};
