// Reads a file of the store without blocking and without following links. A FIFO, device or
// link planted in the store is refused at once instead of stalling a reader that holds the
// store's lock, or leading it to a file outside the store.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace ukeysim {

class RegularFile {
public:
    enum class Status {
        Ok,
        Missing,     // no such file
        Denied,      // the caller may not read it
        NotRegular,  // a link, FIFO, device, socket or folder
        TooLarge,    // longer than the limit; bytes holds the first limit + 1
        Failed,      // any other error; error holds its errno
    };

    struct Content {
        Status status = Status::Failed;
        std::string bytes;
        uint64_t inode = 0;
        int64_t modifiedNs = 0;
        int error = 0;
    };

    static Content read(const std::filesystem::path& file, size_t limit);
    // A file's modification time in nanoseconds, as Content::modifiedNs gives it.
    static int64_t modifiedNs(const struct stat& info);
};

}  // namespace ukeysim
