#include "app/SingleInstance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "app/CFileLock.h"

namespace app {
namespace {

// A symbolic link planted at the path is never followed: open fails on it instead.
constexpr int kLockOpenFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;

struct flock WholeFile(short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

int OpenLockFile(const char* lockPath) {
    const int fd = open(lockPath, kLockOpenFlags | O_CREAT, 0666);
    if (fd < 0) {
        syslog(LOG_ERR, "Open File Err!!! errno = 0x%X", errno);
        return fd;
    }
    // Open to every user, so that a later start by another user can take the lock too.
    // Fails harmlessly when another user owns the file.
    (void)fchmod(fd, 0666);
    return fd;
}

// Returns true when the lock is held or may be ignored, false beside a running instance.
bool TakeLock(int fd) {
    struct flock lock = WholeFile(F_WRLCK);
    if (fcntl(fd, F_SETLK, &lock) == 0) {
        return true;
    }
    syslog(LOG_ERR, "Set write lock filed errno =%d!!!", errno);
    int ownerPid = 0;
    const int state = FL::g_fileLock.Lock_Get(fd, &ownerPid);
    if (state == FL::CFileLock::LOCK_WRITE_HELD) {
        syslog(LOG_ERR, "Write lock already set by Pid = %d !!!", ownerPid);
        return false;
    }
    syslog(LOG_ERR, "Get write lock  GetLock ret = %d !!!", state);
    return true;
}

void UnlockAndClose(int fd) {
    struct flock lock = WholeFile(F_UNLCK);
    (void)fcntl(fd, F_SETLK, &lock);
    close(fd);
}

}  // namespace

int RunSingleInstance(const char* lockPath, int argc, char** argv, const FrameworkMain& run) {
    const int frameworkArgc = argc >= 2 ? 1 : argc;
    const int fd = OpenLockFile(lockPath);
    signal(SIGPIPE, SIG_IGN);
    if (!TakeLock(fd)) {
        if (fd >= 0) {
            close(fd);
        }
        return kExitAlreadyRunning;
    }
    const int status = run(frameworkArgc, argv);
    UnlockAndClose(fd);
    unlink(lockPath);
    return status;
}

void ReleaseLockFile(const char* lockPath) {
    const int fd = open(lockPath, kLockOpenFlags);
    if (fd < 0) {
        syslog(LOG_ERR, "Open File Err!!! errno = 0x%X", errno);
    } else {
        // Closing any descriptor of the file drops the process's lock as well.
        UnlockAndClose(fd);
    }
    unlink(lockPath);
}

}  // namespace app
