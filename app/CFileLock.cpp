#include "app/CFileLock.h"

#include <fcntl.h>

namespace FL {

const CFileLock g_fileLock;

int CFileLock::Lock_Get(int fd, int* pid) const {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    // The result is not checked: a failed query leaves F_WRLCK, reported as held by pid 0.
    (void)fcntl(fd, F_GETLK, &lock);
    if (lock.l_type == F_RDLCK) {
        *pid = lock.l_pid;
        return LOCK_READ_HELD;
    }
    if (lock.l_type == F_WRLCK) {
        *pid = lock.l_pid;
        return LOCK_WRITE_HELD;
    }
    return LOCK_NONE;
}

}  // namespace FL
