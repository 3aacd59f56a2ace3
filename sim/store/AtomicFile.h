// Durable whole-file replacement: a '.'-prefixed temporary file beside the target, fsync,
// rename over the target, fsync of the folder. Readers see the old or the new content.
#pragma once

#include <filesystem>
#include <string_view>

namespace ukeysim {

class AtomicFile {
public:
    // Throws StoreError(Io).
    static void write(const std::filesystem::path& target, std::string_view content);
    // Removes the file and syncs its folder; false when it did not exist.
    static bool remove(const std::filesystem::path& target);
    static void syncFolder(const std::filesystem::path& folder);
};

}  // namespace ukeysim
