#include "sim/p11/P11KeyCache.h"

#include <sys/stat.h>

#include "sim/store/RegularFile.h"

namespace ukeysim::p11 {

P11KeyCache::FileIdentity P11KeyCache::identityOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return {};
    }
    return {info.st_ino, RegularFile::modifiedNs(info), info.st_size};
}

std::shared_ptr<const P11KeySnapshot> P11KeyCache::get(const KeyStore& store,
                                                       const PlugStamp& stamp) {
    // Taken before reading: a file replaced meanwhile shows another identity next time.
    const FileIdentity file = identityOf(stamp.keyFile);
    const auto it = m_entries.find(stamp.slotId);
    if (it != m_entries.end() && it->second.stamp == stamp && it->second.file == file &&
        file.inode != 0) {
        return it->second.key;
    }
    auto key = std::make_shared<const P11KeySnapshot>(store.readKey(stamp.keyName));
    m_entries.insert_or_assign(stamp.slotId, Entry{stamp, file, key});
    return key;
}

}  // namespace ukeysim::p11
