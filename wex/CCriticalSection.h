// The library's one lock: a plain, non-recursive POSIX mutex. Usable with std::lock_guard.
#pragma once

#include <pthread.h>

namespace WEX {

class CCriticalSection {
public:
    // Throws CWexException when the mutex cannot be initialised.
    CCriticalSection();
    ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void lock() { pthread_mutex_lock(&m_mutex); }
    void unlock() { pthread_mutex_unlock(&m_mutex); }

    // The exception code for a failed initialisation returning error.
    static unsigned int ErrorCode(int error);

private:
    pthread_mutex_t m_mutex;
};

}  // namespace WEX
