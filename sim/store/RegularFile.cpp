#include "sim/store/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ukeysim {

namespace {

RegularFile::Status statusOfOpenError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return RegularFile::Status::Missing;
        case EACCES:
        case EPERM:
            return RegularFile::Status::Denied;
        case ELOOP:  // O_NOFOLLOW met a link
        case ENXIO:  // a socket, or a FIFO opened without blocking
            return RegularFile::Status::NotRegular;
        default:
            return RegularFile::Status::Failed;
    }
}

// Reads up to limit + 1 bytes, so that an oversized file shows as too long.
RegularFile::Status readUpTo(int fd, size_t limit, std::string& bytes, int& error) {
    char piece[64 * 1024];
    // With limit 80, an 80-byte file gets one more read of 1 byte, which returns 0 and gives Ok;
    // an 81-byte file fills that byte and ends the loop as TooLarge.
    while (bytes.size() <= limit) {
        const size_t wanted = std::min(sizeof piece, limit + 1 - bytes.size());
        const ssize_t got = ::read(fd, piece, wanted);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
            return RegularFile::Status::Failed;
        }
        if (got == 0) {
            return RegularFile::Status::Ok;
        }
        bytes.append(piece, static_cast<size_t>(got));
    }
    return RegularFile::Status::TooLarge;
}

}  // namespace

RegularFile::Content RegularFile::read(const std::filesystem::path& file, size_t limit) {
    Content content;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        content.error = errno;
        content.status = statusOfOpenError(content.error);
        return content;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        content.error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        content.status = Status::NotRegular;
    } else {
        content.inode = info.st_ino;
        content.modifiedNs = modifiedNs(info);
        content.status = readUpTo(fd, limit, content.bytes, content.error);
    }
    ::close(fd);
    return content;
}

int64_t RegularFile::modifiedNs(const struct stat& info) {
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace ukeysim
