#include "host/DatabaseFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace fs = std::filesystem;

namespace {

// SQLite takes its locks on the bytes from this offset on: the pending byte, the reserved
// byte, then the shared range.
constexpr off_t kSqliteLockOffset = 0x40000000;
constexpr off_t kSqliteLockBytes = 512;

constexpr std::array kSqliteFiles = {"cert9.db", "key4.db"};
constexpr std::array kDatabaseFiles = {"cert9.db", "key4.db", "pkcs11.txt"};

bool hasWriteLock(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kSqliteLockOffset;
    probe.l_len = kSqliteLockBytes;
    // A read lock conflicts only with a writer's lock, which F_GETLK then reports.
    const bool locked = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

}  // namespace

bool DatabaseFiles::exists() const {
    std::error_code error;
    return fs::is_regular_file(m_folder / "cert9.db", error);
}

bool DatabaseFiles::isLocked() const {
    for (const char* name : kSqliteFiles) {
        if (hasWriteLock(m_folder / name)) {
            return true;
        }
    }
    return false;
}

bool DatabaseFiles::isWritable() const {
    if (::access(m_folder.c_str(), W_OK) != 0) {
        return false;
    }
    for (const char* name : kDatabaseFiles) {
        const fs::path file = m_folder / name;
        if (::access(file.c_str(), W_OK) != 0 && errno != ENOENT) {
            return false;
        }
    }
    return true;
}
