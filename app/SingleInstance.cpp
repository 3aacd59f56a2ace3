#include "app/SingleInstance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/CFileLock.h"
#include "app/UserLockFiles.h"

namespace app {
namespace {

// A symbolic link planted at the path is never followed, and a FIFO never blocks the open.
constexpr int kLockOpenFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
// A quitting holder removes the file at most once per start of another instance.
constexpr int kMaxLockAttempts = 8;

// The lock this process holds; fd -1 when none.
struct HeldLock {
    int fd = -1;
    std::string path;
    // The machine's lock file asked for; path is this user's own one beside it where the
    // machine's belongs to another user.
    std::string machinePath;
};
HeldLock g_heldLock;
bool g_refusedByInstance = false;

enum class Attempt { Locked, Refused, Retry };

struct flock WholeFile(short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

// The reason goes to the system log and, for the user who started the program, to stderr.
void Refuse(const std::string& reason) {
    syslog(LOG_ERR, "Not started: %s", reason.c_str());
    std::fprintf(stderr, "%s: not started: %s\n", program_invocation_short_name, reason.c_str());
}

// An existing file is opened without O_CREAT: in a shared folder the kernel may refuse
// O_CREAT on another user's file even where the file is open to all (protected_regular).
int OpenLockFile(const char* lockPath, int* error) {
    int fd = open(lockPath, kLockOpenFlags);
    if (fd < 0 && errno == ENOENT) {
        fd = open(lockPath, kLockOpenFlags | O_CREAT | O_EXCL, 0666);
    }
    *error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // Open to every user, so that a later start by another user can take the lock too.
        // Fails harmlessly when another user owns the file.
        (void)fchmod(fd, 0666);
    }
    return fd;
}

void RefuseOpen(const char* lockPath, int error) {
    syslog(LOG_ERR, "Open File Err!!! errno = 0x%X", error);
    Refuse(std::string("cannot open the lock file ") + lockPath + ": " + strerror(error));
}

// This user's own lock file beside the machine's, new and open to every user for reading
// only: others ask it who holds it, nobody else can take it.
int CreateUserLockFile(const char* lockPath, std::string* path) {
    std::string name = UserLockFiles::OwnTemplate(lockPath);
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        RefuseOpen(name.c_str(), errno);
        return fd;
    }
    (void)fchmod(fd, 0644);
    syslog(LOG_NOTICE, "%s belongs to another user; this user's lock is %s", lockPath,
           name.c_str());
    *path = std::move(name);
    return fd;
}

bool IsRegularFile(int fd) {
    struct stat info = {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the path still names the open file: a holder that quit may have removed it
// between this process's open and its lock.
bool PathNamesFile(const char* lockPath, int fd) {
    struct stat opened = {};
    struct stat named = {};
    return fstat(fd, &opened) == 0 && lstat(lockPath, &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Logs who holds the lock that refused this process's one. A lock gone meanwhile retries.
Attempt ReportHolder(const char* lockPath, int fd, int setError) {
    syslog(LOG_ERR, "Set write lock filed errno =%d!!!", setError);
    int ownerPid = 0;
    const int state = FL::g_fileLock.Lock_Get(fd, &ownerPid);
    const std::string path(lockPath);
    switch (state) {
        case FL::CFileLock::LOCK_WRITE_HELD:
            syslog(LOG_ERR, "Write lock already set by Pid = %d !!!", ownerPid);
            g_refusedByInstance = true;
            Refuse("another instance (pid " + std::to_string(ownerPid) + ") holds " + path);
            return Attempt::Refused;
        case FL::CFileLock::LOCK_READ_HELD:
            syslog(LOG_ERR, "Read lock already set by Pid = %d !!!", ownerPid);
            Refuse("process " + std::to_string(ownerPid) + " holds a read lock on " + path);
            return Attempt::Refused;
        default:
            syslog(LOG_ERR, "Get write lock  GetLock ret = %d !!!", state);
            if (setError == EAGAIN || setError == EACCES) {
                return Attempt::Retry;
            }
            Refuse("cannot lock " + path + ": " + strerror(setError));
            return Attempt::Refused;
    }
}

Attempt LockOpenFile(const char* lockPath, int fd) {
    struct flock lock = WholeFile(F_WRLCK);
    if (!IsRegularFile(fd)) {
        Refuse(std::string("the lock file ") + lockPath + " is not a regular file");
        return Attempt::Refused;
    }
    if (fcntl(fd, F_SETLK, &lock) != 0) {
        return ReportHolder(lockPath, fd, errno);
    }
    return PathNamesFile(lockPath, fd) ? Attempt::Locked : Attempt::Retry;
}

Attempt TryLock(const char* lockPath) {
    int error = 0;
    std::string path = lockPath;
    int fd = OpenLockFile(lockPath, &error);
    if (fd < 0 && error == EACCES) {
        fd = CreateUserLockFile(lockPath, &path);
        if (fd < 0) {
            return Attempt::Refused;
        }
    } else if (fd < 0) {
        // A file that a quitting holder removed, or that another start created meanwhile.
        if (error == EEXIST) {
            return Attempt::Retry;
        }
        RefuseOpen(lockPath, error);
        return Attempt::Refused;
    }
    const Attempt attempt = LockOpenFile(path.c_str(), fd);
    if (attempt == Attempt::Locked) {
        g_heldLock = {fd, path, lockPath};
    } else {
        if (path != lockPath) {
            (void)unlink(path.c_str());
        }
        close(fd);
    }
    return attempt;
}

void UnlockAndClose(int fd) {
    struct flock lock = WholeFile(F_UNLCK);
    (void)fcntl(fd, F_SETLK, &lock);
    close(fd);
}

// Taken first and looked at afterwards: of two starts at the same moment, at least the
// later one sees the other, so two instances never run.
bool NoOtherHolder(const char* lockPath) {
    const std::optional<LockHolderFound> holder =
        UserLockFiles::FindHolder(lockPath, g_heldLock.fd);
    if (!holder) {
        return true;
    }
    syslog(LOG_ERR, "Write lock already set by Pid = %d !!!", holder->pid);
    g_refusedByInstance = true;
    Refuse("another instance (pid " + std::to_string(holder->pid) + ") holds " + holder->path);
    // The machine's file stays as it was; only this start's own file goes.
    if (g_heldLock.path != lockPath) {
        (void)unlink(g_heldLock.path.c_str());
    }
    UnlockAndClose(g_heldLock.fd);
    g_heldLock = {};
    return false;
}

}  // namespace

bool AcquireLockFile(const char* lockPath) {
    g_refusedByInstance = false;
    for (int i = 0; i < kMaxLockAttempts; ++i) {
        switch (TryLock(lockPath)) {
            case Attempt::Locked:
                return NoOtherHolder(lockPath);
            case Attempt::Refused:
                return false;
            case Attempt::Retry:
                break;
        }
    }
    Refuse(std::string("the lock file ") + lockPath + " kept changing while it was locked");
    return false;
}

int RunSingleInstance(const char* lockPath, int& argc, char** argv, const FrameworkMain& run) {
    signal(SIGPIPE, SIG_IGN);
    if (!AcquireLockFile(lockPath)) {
        return kExitAlreadyRunning;
    }
    const int status = run(argc, argv);
    ReleaseLockFile(lockPath);
    return status;
}

bool RefusedByInstance() {
    return g_refusedByInstance;
}

void ReleaseLockFile(const char* lockPath) {
    if (g_heldLock.fd < 0 || g_heldLock.machinePath != lockPath) {
        return;
    }
    // Removed while still locked: a starter that opened the file before sees, once it gets
    // the lock, that the path no longer names it, and starts over on a new file.
    if (PathNamesFile(g_heldLock.path.c_str(), g_heldLock.fd)) {
        unlink(g_heldLock.path.c_str());
    }
    UnlockAndClose(g_heldLock.fd);
    g_heldLock = {};
}

}  // namespace app
