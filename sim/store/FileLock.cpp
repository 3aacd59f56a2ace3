/*
 * Waits for an flock on a descriptor of its own and releases it by closing that descriptor, so two
 * locks in one process exclude each other as two processes would.
 */
#include "sim/store/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/store/StoreError.h"

namespace ukeysim {

FileLock::FileLock(const std::filesystem::path& file, Mode mode)
    : m_fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (m_fd < 0) {
        throw StoreError(StoreError::Kind::Io,
                         "cannot open lock file " + file.string() + ": " + std::strerror(errno));
    }
    const int operation = mode == Mode::Shared ? LOCK_SH : LOCK_EX;
    while (::flock(m_fd, operation) != 0) {
        if (errno != EINTR) {
            // Saved before close, which may overwrite errno; the destructor does not run when a
            // constructor throws.
            const int error = errno;
            ::close(m_fd);
            throw StoreError(StoreError::Kind::Io,
                             "cannot lock " + file.string() + ": " + std::strerror(error));
        }
    }
}

FileLock::~FileLock() {
    ::close(m_fd);
}

}  // namespace ukeysim
