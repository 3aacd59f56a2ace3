// The single-instance guard around the application framework: a write record lock over
// the whole lock file, held from start to exit.
#pragma once

#include <functional>

namespace app {

inline constexpr const char* kLockFilePath = "/tmp/ToolApp_ZEDA.lock";
inline constexpr int kExitAlreadyRunning = 2;

using FrameworkMain = std::function<int(int& argc, char** argv)>;

// Takes the lock on lockPath, runs the framework with the arguments given and releases the
// lock when it returns. Returns kExitAlreadyRunning, without
// running the framework, when the lock cannot be taken for any reason; the reason goes to
// the system log and to standard error.
int RunSingleInstance(const char* lockPath, int& argc, char** argv, const FrameworkMain& run);

// Takes the write lock on lockPath for this process; false, with the reason logged, when
// it cannot. Retries when the file it locked was removed meanwhile by a quitting holder.
bool AcquireLockFile(const char* lockPath);

// Whether the last refusal came from another instance holding the lock, which a knock
// then reaches; false for a lock that could not be opened or taken for another reason.
bool RefusedByInstance();

// Deletes the lock file and then drops the lock, when this process holds it on lockPath;
// otherwise does nothing. Used when the application terminates.
void ReleaseLockFile(const char* lockPath);

}  // namespace app
