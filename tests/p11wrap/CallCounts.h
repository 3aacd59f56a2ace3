// Counts the calls that reach the wrapper, by function, and writes them to the file
// UKEY_P11WRAP_COUNTS names (nothing without it) at each C_Finalize and when the module is
// unloaded: one line per function, "NAME CALLS MAIN_THREAD_CALLS LONGEST_MAIN_THREAD_MS",
// so that a bench compares the calls of a reload with another client's and sees how long
// the process's main thread waited in the module at most.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

class CallCounts {
public:
    CallCounts();
    ~CallCounts();
    CallCounts(const CallCounts&) = delete;
    CallCounts& operator=(const CallCounts&) = delete;

    void Add(const char* name, std::chrono::steady_clock::duration took);
    void Write();

private:
    struct Count {
        unsigned long calls = 0;
        unsigned long mainThreadCalls = 0;
        std::chrono::steady_clock::duration longestOnMainThread{};
    };

    std::string m_path;
    std::mutex m_lock;
    std::map<std::string, Count> m_counts;
};
