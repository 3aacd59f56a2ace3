#include "sim/store/StoreFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "sim/store/StoreError.h"

namespace ukeysim {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const fs::path& folder, const std::string& reason) {
    throw StoreError(StoreError::Kind::Io,
                     "store folder " + folder.string() + " is refused: " + reason + "; set " +
                         StoreFolder::kAllowSharedVariable + "=1 to use it anyway");
}

std::string octal(mode_t mode) {
    char text[8];
    // The mask leaves at most four octal digits, so the text fits the buffer.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

void StoreFolder::prepare(const fs::path& folder) {
    // The store folder comes first, so a refused one gets no subfolders.
    for (const fs::path& sub : {folder, folder / "keys", folder / "slots", folder / ".tmp"}) {
        create(sub);
        if (!sharedAllowed()) {
            check(sub);
        }
    }
}

void StoreFolder::create(const fs::path& folder) {
    std::error_code error;
    // True means the folder is new, and its mode is then set to 0700 whatever the umask. An
    // existing folder keeps its mode, so that check() judges it as it was found.
    if (fs::create_directories(folder, error)) {
        fs::permissions(folder, fs::perms::owner_all, error);
    }
    if (error) {
        throw StoreError(StoreError::Kind::Io,
                         "cannot create store folder " + folder.string() + ": " + error.message());
    }
}

void StoreFolder::check(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        throw StoreError(
            errno == EACCES ? StoreError::Kind::Denied : StoreError::Kind::Io,
            "cannot inspect store folder " + folder.string() + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        refuse(folder, "it is not a folder");
    }
    if (info.st_uid != ::geteuid()) {
        refuse(folder, "it belongs to another user (uid " + std::to_string(info.st_uid) + ")");
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        refuse(folder, "group or others may write it (mode " + octal(info.st_mode) + ")");
    }
    // The owner's own permissions taken away: no refusal, a permission that is missing.
    if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0 && errno == EACCES) {
        throw StoreError(StoreError::Kind::Denied, "no permission to use store folder " +
                                                       folder.string() + " (mode " +
                                                       octal(info.st_mode) + ")");
    }
}

bool StoreFolder::sharedAllowed() {
    const char* value = std::getenv(kAllowSharedVariable);
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace ukeysim
