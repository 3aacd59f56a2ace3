// Probe of the single-instance record lock.
#pragma once

namespace FL {

class CFileLock {
public:
    enum : int { LOCK_NONE = 0, LOCK_WRITE_HELD = 3, LOCK_READ_HELD = 4 };

    // Asks the kernel who holds a lock that would block a write lock over the whole file.
    // Writes the holder's pid only for LOCK_WRITE_HELD and LOCK_READ_HELD. A failed query
    // reports LOCK_WRITE_HELD with pid 0.
    int Lock_Get(int fd, int* pid) const;
};

extern const CFileLock g_fileLock;

}  // namespace FL
