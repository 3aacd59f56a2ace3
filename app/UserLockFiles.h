// The lock files of users who cannot use the machine's lock file: another user left it
// behind, and it is not open to them. Such a user's instance locks a file of its own beside
// it, named after the machine's file and the user's id; one instance still runs per machine,
// because every instance, once it holds its lock, looks at the others' before it goes on.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace app {

struct LockHolderFound {
    pid_t pid = 0;
    std::string path;
};

class UserLockFiles {
public:
    UserLockFiles() = delete;

    // The pattern of this user's own lock file beside lockPath, for mkstemp.
    static std::string OwnTemplate(const std::string& lockPath);
    // Another process holding lockPath or a user's lock file beside it; heldFd, the lock
    // this process holds, is left out. This user's own files that nobody holds are removed
    // on the way: an instance that was killed left them.
    static std::optional<LockHolderFound> FindHolder(const std::string& lockPath, int heldFd);
};

}  // namespace app
