#include "sim/store/PlugStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

namespace ukeysim {

namespace {

// Closes the descriptor on every return.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

std::optional<PlugStamp> PlugStamp::probe(const KeyStore& store, uint32_t slotId) {
    const std::string path = (store.slotsPath() / std::to_string(slotId)).string();
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        return std::nullopt;
    }
    // A key name has at most 64 characters; anything longer is not a slot file of ours.
    std::array<char, 80> buffer{};
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got <= 0) {
        return std::nullopt;
    }
    std::string name(buffer.data(), static_cast<size_t>(got));
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
        name.pop_back();
    }
    if (!VirtualKey::isValidName(name)) {
        return std::nullopt;
    }
    PlugStamp stamp;
    stamp.slotId = slotId;
    stamp.keyName = std::move(name);
    stamp.inode = info.st_ino;
    stamp.modifiedNs =
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

}  // namespace ukeysim
