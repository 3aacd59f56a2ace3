#include "app/UserLockFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/CFileLock.h"

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr int kProbeFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The user id a name "<lock file>.<uid>.<anything>" stands for; nullopt for other names.
std::optional<uid_t> UserOfName(std::string_view name, std::string_view lockName) {
    if (!name.starts_with(lockName) || name.size() <= lockName.size() + 1 ||
        name[lockName.size()] != '.') {
        return std::nullopt;
    }
    name.remove_prefix(lockName.size() + 1);
    uid_t uid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), uid);
    if (error != std::errc() || end == name.data() || end == name.data() + name.size() ||
        *end != '.') {
        return std::nullopt;
    }
    return uid;
}

// The holder of a lock on path, when path is a regular file (of the given owner, when one
// is given) that this process does not hold itself.
std::optional<LockHolderFound> HolderOf(const std::string& path, const struct stat& held,
                                        std::optional<uid_t> owner) {
    // Closing any descriptor of the held file would drop this process's lock on it.
    struct stat named = {};
    if (lstat(path.c_str(), &named) != 0 || SameFile(named, held)) {
        return std::nullopt;
    }
    const int fd = open(path.c_str(), kProbeFlags);
    if (fd < 0) {
        return std::nullopt;  // not open to this user: a file no instance of the tool made
    }
    std::optional<LockHolderFound> found;
    struct stat info = {};
    int pid = 0;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && !SameFile(info, held) &&
        (!owner || info.st_uid == *owner)) {
        const int state = FL::g_fileLock.Lock_Get(fd, &pid);
        if (state != FL::CFileLock::LOCK_NONE && pid > 0) {
            found = LockHolderFound{pid, path};
        } else if (state == FL::CFileLock::LOCK_NONE && owner && *owner == getuid()) {
            (void)unlink(path.c_str());
        }
    }
    close(fd);
    return found;
}

}  // namespace

std::string UserLockFiles::OwnTemplate(const std::string& lockPath) {
    return lockPath + "." + std::to_string(getuid()) + ".XXXXXX";
}

std::optional<LockHolderFound> UserLockFiles::FindHolder(const std::string& lockPath, int heldFd) {
    struct stat held = {};
    if (fstat(heldFd, &held) != 0) {
        return std::nullopt;
    }
    if (auto found = HolderOf(lockPath, held, std::nullopt)) {
        return found;
    }
    const fs::path machineFile(lockPath);
    const std::string lockName = machineFile.filename().string();
    std::error_code error;
    for (fs::directory_iterator entry(machineFile.parent_path(), error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Only a file its user owns speaks for that user: anyone may plant names here.
        if (const std::optional<uid_t> uid = UserOfName(name, lockName)) {
            if (auto found = HolderOf(entry->path().string(), held, uid)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

}  // namespace app
