// Snapshots of plugged keys, re-read only when the key's file was replaced, so that listing
// many objects and attributes does not parse the key file again for every call.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>

#include "sim/p11/P11KeySnapshot.h"
#include "sim/store/KeyStore.h"
#include "sim/store/PlugStamp.h"
#include "sim/store/VirtualKey.h"

namespace ukeysim::p11 {

class P11KeyCache {
public:
    // The key as it is now; throws StoreError when it cannot be read.
    std::shared_ptr<const P11KeySnapshot> get(const KeyStore& store, const PlugStamp& stamp);
    void clear() { m_entries.clear(); }

private:
    struct FileIdentity {
        ino_t inode = 0;
        int64_t modifiedNs = 0;
        off_t size = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    struct Entry {
        PlugStamp stamp;
        FileIdentity file;
        std::shared_ptr<const P11KeySnapshot> key;
    };

    static FileIdentity identityOf(const std::filesystem::path& file);

    std::map<uint32_t, Entry> m_entries;
};

}  // namespace ukeysim::p11
