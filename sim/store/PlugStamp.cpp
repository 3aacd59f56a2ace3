#include "sim/store/PlugStamp.h"

#include <sys/stat.h>

#include <string>

#include "sim/store/RegularFile.h"

namespace ukeysim {

std::optional<PlugStamp> PlugStamp::probe(const KeyStore& store, uint32_t slotId) {
    // A key name has at most 64 characters; anything longer is not a slot file of ours.
    constexpr size_t kMaxSlotFileBytes = 80;
    std::filesystem::path slotFile = store.slotsPath() / std::to_string(slotId);
    const RegularFile::Content content = RegularFile::read(slotFile, kMaxSlotFileBytes);
    if (content.status != RegularFile::Status::Ok) {
        return std::nullopt;
    }
    std::string name = content.bytes;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
        name.pop_back();
    }
    if (!VirtualKey::isValidName(name)) {
        return std::nullopt;
    }
    PlugStamp stamp;
    stamp.slotId = slotId;
    stamp.keyName = std::move(name);
    stamp.inode = content.inode;
    stamp.modifiedNs = content.modifiedNs;
    stamp.slotFile = std::move(slotFile);
    stamp.keyFile = store.keyFile(stamp.keyName);
    return stamp;
}

bool PlugStamp::isCurrent() const {
    // Each plug writes the slot file anew, so the same file means the same plugging. Not
    // followed, as probe does not follow it.
    struct stat info {};
    if (::lstat(slotFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    return info.st_ino == inode && RegularFile::modifiedNs(info) == modifiedNs;
}

}  // namespace ukeysim
