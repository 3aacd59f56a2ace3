// The window keeps following the keys through a key store that is refused for a while, or
// removed and made again.
#include <filesystem>

#include "MainWindowFixture.h"

namespace {

void setOthersMayWrite(const std::filesystem::path& folder, bool mayWrite) {
    std::filesystem::permissions(
        folder, std::filesystem::perms::others_write,
        mayWrite ? std::filesystem::perm_options::add : std::filesystem::perm_options::remove);
}

class DeviceWatcherTest : public MainWindowFixture {};

TEST_F(DeviceWatcherTest, KeysPluggedAfterARefusedStoreIsMendedAreListed) {
    createKey({.name = "alpha"});
    setOthersMayWrite(store.path(), true);
    ASSERT_NO_FATAL_FAILURE(openWindow(0));
    setOthersMayWrite(store.path(), false);
    plug("alpha");
    WAIT_UNTIL(keyBox()->count() == 1);
    // And the window still follows pulls.
    pull("alpha");
    WAIT_UNTIL(keyBox()->count() == 0);
}

TEST_F(DeviceWatcherTest, AStoreRemovedAndMadeAgainIsFollowed) {
    createKey({.name = "alpha"});
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    std::filesystem::remove_all(store.path());
    WAIT_UNTIL(keyBox()->count() == 0);
    ukeysim({"create", "gamma", "--pin", "123456", "--label", "Gamma", "--plug"});
    WAIT_UNTIL(keyBox()->count() == 1);
    ukeysim({"pull", "gamma"});
    WAIT_UNTIL(keyBox()->count() == 0);
}

}  // namespace
