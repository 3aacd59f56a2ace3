// Locks that the process's end takes and keeps: a thread still running then, that enters a
// library only under such a lock, never enters it once the library's clean-up may run. A
// holder that never lets go delays the end by at most kWait.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

class ExitHold {
public:
    static constexpr std::chrono::seconds kWait{2};

    // The lock is taken at exit by a handler registered now, so it runs before the clean-up
    // of every library started before this call. The lock lives until the process ends.
    static void Add(std::shared_ptr<std::timed_mutex> lock);

private:
    static void HoldAll();
};
