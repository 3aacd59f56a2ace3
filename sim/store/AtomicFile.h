// Durable whole-file replacement: a temporary file of a unique name, created exclusively in a
// folder of temporaries on the target's file system, fsync, rename over the target, fsync of
// the target's folder. Readers see the old or the new content.
#pragma once

#include <filesystem>
#include <string_view>

namespace ukeysim {

class AtomicFile {
public:
    // Throws StoreError(Io).
    static void write(const std::filesystem::path& target, std::string_view content,
                      const std::filesystem::path& tempFolder);
    // Removes the file and syncs its folder; false when it did not exist.
    static bool remove(const std::filesystem::path& target);
    static void syncFolder(const std::filesystem::path& folder);
};

}  // namespace ukeysim
