/*
 * Sets up and destroys the POSIX mutex, reporting a failed setup as an exception.
 */
#include "wex/CCriticalSection.h"

#include "wex/CWexException.h"

namespace WEX {

CCriticalSection::CCriticalSection() {
    const int error = pthread_mutex_init(&m_mutex, nullptr);
    if (error != 0) {
        WexThrow(ErrorCode(error));
    }
}

CCriticalSection::~CCriticalSection() {
    pthread_mutex_destroy(&m_mutex);
}

unsigned int CCriticalSection::ErrorCode(int error) {
    const unsigned int code = static_cast<unsigned int>(error);
    // Positive errors get the top bit, so 12 becomes 0x8000000C; others pass unchanged.
    return error > 0 ? (code | 0x80000000u) : code;
}

}  // namespace WEX
