// Holds flock(2) on a file for its lifetime; serialises store access across processes.
#pragma once

#include <filesystem>

namespace ukeysim {

class FileLock {
public:
    enum class Mode { Shared, Exclusive };

    // Blocks until the lock is granted; throws StoreError(Io) when the file cannot be opened.
    FileLock(const std::filesystem::path& file, Mode mode);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

}  // namespace ukeysim
