#include "sim/store/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/store/StoreError.h"

namespace ukeysim {

namespace {

[[noreturn]] void ioError(const std::string& what, const std::filesystem::path& file, int error) {
    throw StoreError(StoreError::Kind::Io,
                     what + " " + file.string() + ": " + std::strerror(error));
}

// 0 on success, else the errno of the failing step.
int writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        content.remove_prefix(static_cast<size_t>(written));
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Creates a file that did not exist before (mkostemp: O_EXCL, mode 0600), so a link or file
// planted under the name can never be written through. Returns its path.
std::filesystem::path writeSynced(const std::filesystem::path& pattern, std::string_view content) {
    std::string name = pattern.string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        ioError("cannot create", pattern, errno);
    }
    const int error = writeAll(fd, content);
    ::close(fd);
    if (error != 0) {
        ::unlink(name.c_str());
        ioError("cannot write", name, error);
    }
    return name;
}

}  // namespace

void AtomicFile::write(const std::filesystem::path& target, std::string_view content,
                       const std::filesystem::path& tempFolder) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + string.
    std::string tempName = ".";
    tempName += target.filename().string();
    tempName += ".XXXXXX";
    const std::filesystem::path temp = writeSynced(tempFolder / tempName, content);
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        ioError("cannot replace", target, error);
    }
    syncFolder(target.parent_path());
}

bool AtomicFile::remove(const std::filesystem::path& target) {
    if (::unlink(target.c_str()) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        ioError("cannot remove", target, errno);
    }
    syncFolder(target.parent_path());
    return true;
}

void AtomicFile::syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ioError("cannot open folder", folder, errno);
    }
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0) {
        ioError("cannot sync folder", folder, error);
    }
}

}  // namespace ukeysim
