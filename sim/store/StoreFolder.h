// Creates the store's folders, owner-only, and refuses existing ones that another local user
// could have planted files or links in: like ssh with its folder, a folder that belongs to
// another user or that group or others may write is not used, unless the environment sets
// UKEYSIM_ALLOW_SHARED_STORE=1.
#pragma once

#include <filesystem>

namespace ukeysim {

class StoreFolder {
public:
    static constexpr const char* kAllowSharedVariable = "UKEYSIM_ALLOW_SHARED_STORE";

    // Throws StoreError(Io) naming the folder and the reason.
    static void prepare(const std::filesystem::path& folder);

private:
    static void create(const std::filesystem::path& folder);
    static void check(const std::filesystem::path& folder);
    static bool sharedAllowed();
};

}  // namespace ukeysim
