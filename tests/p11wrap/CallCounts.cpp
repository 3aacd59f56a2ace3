#include "tests/p11wrap/CallCounts.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

CallCounts::CallCounts() {
    if (const char* path = std::getenv("UKEY_P11WRAP_COUNTS")) {
        m_path = path;
    }
}

CallCounts::~CallCounts() {
    Write();
}

void CallCounts::Add(const char* name, std::chrono::steady_clock::duration took) {
    if (m_path.empty()) {
        return;
    }
    // The main thread's id is the process's.
    const bool mainThread = gettid() == getpid();
    std::lock_guard guard(m_lock);
    Count& count = m_counts[name];
    ++count.calls;
    if (mainThread) {
        ++count.mainThreadCalls;
        count.longestOnMainThread = std::max(count.longestOnMainThread, took);
    }
}

void CallCounts::Write() {
    if (m_path.empty()) {
        return;
    }
    std::lock_guard guard(m_lock);
    std::ofstream out(m_path, std::ios::trunc);
    for (const auto& [name, count] : m_counts) {
        out << name << ' ' << count.calls << ' ' << count.mainThreadCalls << ' '
            << std::chrono::duration<double, std::milli>(count.longestOnMainThread).count() << '\n';
    }
}
