// The single-instance guard around the application framework: a write record lock over
// the whole lock file, held from start to exit.
#pragma once

#include <functional>

namespace app {

inline constexpr const char* kLockFilePath = "/tmp/ToolApp_ZEDA.lock";
inline constexpr int kExitAlreadyRunning = 2;

using FrameworkMain = std::function<int(int argc, char** argv)>;

// Takes the lock on lockPath, runs the framework (arguments beyond the program path are
// dropped) and releases the lock when it returns. Returns kExitAlreadyRunning, without
// running the framework, when another process holds the lock or the file cannot be opened.
int RunSingleInstance(const char* lockPath, int argc, char** argv, const FrameworkMain& run);

// Unlocks and deletes the lock file; used when the application terminates.
void ReleaseLockFile(const char* lockPath);

}  // namespace app
