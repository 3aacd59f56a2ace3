// The window keeps following the keys through a key store that is refused for a while, or
// removed and made again.
#include <QLabel>
#include <QStatusBar>
#include <filesystem>
#include <fstream>

#include "MainWindowFixture.h"
#include "contract/TokenService.h"
#include "token/CMivraTokenList.h"

namespace {

// Changes the one permission bit and keeps the rest of the folder's mode, which the add and remove
// options are for; the default option would replace the whole mode. The tests below use a folder
// that others may write to as a store that is refused. A failure throws, as no error code is
// passed.
void setOthersMayWrite(const std::filesystem::path& folder, bool mayWrite) {
    std::filesystem::permissions(
        folder, std::filesystem::perms::others_write,
        mayWrite ? std::filesystem::perm_options::add : std::filesystem::perm_options::remove);
}

// The tests change the store folder or a key file behind the window's back, then wait until the
// key box and the status line have followed.
class DeviceWatcherTest : public MainWindowFixture {
protected:
    // The status line's text about keys missing from the list; empty while it is hidden.
    QString faultText() const {
        const auto* label = window->findChild<QLabel*>(QStringLiteral("lblKeyListFault"));
        // A missing label, a hidden status bar and a label without text all give an empty string,
        // so one comparison covers "nothing is reported".
        return label != nullptr && window->statusBar()->isVisible() ? label->text() : QString();
    }
};

TEST_F(DeviceWatcherTest, KeysPluggedAfterARefusedStoreIsMendedAreListed) {
    createKey({.name = "alpha"});
    setOthersMayWrite(store.path(), true);
    // The window starts on a refused store, so it must pick up the later plug without having had a
    // good list first.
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
    // The tool may make an empty store again while `rm -rf` is still removing it.
    std::error_code removal;
    // The error_code overload reports a failure instead of throwing, and the removal is repeated
    // until one pass ends without an error. The extra parentheses keep the comma from splitting
    // the macro's argument.
    WAIT_UNTIL((std::filesystem::remove_all(store.path(), removal), !removal));
    WAIT_UNTIL(keyBox()->count() == 0);
    ukeysim({"create", "gamma", "--pin", "123456", "--label", "Gamma", "--plug"});
    WAIT_UNTIL(keyBox()->count() == 1);
    ukeysim({"pull", "gamma"});
    WAIT_UNTIL(keyBox()->count() == 0);
}

TEST_F(DeviceWatcherTest, ARefusedStoreIsSaidUntilItIsMended) {
    createKey({.name = "alpha"});
    plug("alpha");
    setOthersMayWrite(store.path(), true);
    // No key is expected although alpha is plugged, because a refused store lists none.
    ASSERT_NO_FATAL_FAILURE(openWindow(0));
    WAIT_UNTIL(faultText().contains(QStringLiteral("0xE011000F")));
    EXPECT_TRUE(faultText().contains(QStringLiteral("cannot be listed")))
        << faultText().toStdString();
    setOthersMayWrite(store.path(), false);
    WAIT_UNTIL(keyBox()->count() == 1);
    // Read without waiting: once the key is listed, the status line must already be empty.
    EXPECT_EQ(faultText(), QString());
}

TEST_F(DeviceWatcherTest, AKeyThatCannotBeReadIsNamedNotListedUntilPulled) {
    createKey({.name = "alpha"});
    createKey({.name = "beta"});
    plug("alpha");
    const uint32_t damaged = plug("beta");
    // The lone brace is no complete JSON. The temporary stream closes at the end of the statement,
    // so the file is on disk before the window reads it.
    std::ofstream(store.store().keyFile("beta"), std::ios::trunc) << "{";
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    EXPECT_EQ(keyIndex("alpha"), 0);
    WAIT_UNTIL(faultText().contains(QStringLiteral("slot %1").arg(damaged)));
    pull("beta");
    WAIT_UNTIL(faultText().isEmpty());
    EXPECT_EQ(keyBox()->count(), 1);
}

TEST_F(DeviceWatcherTest, AListedKeyWhoseFileIsDamagedLeavesTheBoxAtOnce) {
    createKey({.name = "alpha", .certificates = 1});
    createKey({.name = "beta"});
    plug("alpha");
    const uint32_t damaged = plug("beta");
    ASSERT_NO_FATAL_FAILURE(openWindow(2));
    choose(keyBox(), keyIndex("beta"));
    // The file is cut off after the window has listed beta, unlike in the test above, and beta is
    // the chosen key.
    std::ofstream(store.store().keyFile("beta"), std::ios::trunc) << "{\"name\": \"beta\"";
    // As a key operation asks after it changed the key.
    window->refreshUKey(damaged);
    WAIT_UNTIL(faultText().contains(QStringLiteral("slot %1").arg(damaged)));
    EXPECT_EQ(keyBox()->count(), 1) << "the status line and the box must agree";
    // A position of -1 means that the box has no entry for the key.
    EXPECT_EQ(keyIndex("beta"), -1);
    EXPECT_EQ(keyIndex("alpha"), 0);
    pull("beta");
    WAIT_UNTIL(faultText().isEmpty());
    EXPECT_EQ(keyBox()->count(), 1);
}

TEST_F(DeviceWatcherTest, AStoreWithoutPermissionIsSaidSoNotBlamedOnOthers) {
    ASSERT_NO_FATAL_FAILURE(openWindow(0));
    // The list is built by hand with one fault code, so the wording is tested without a store in
    // that state.
    CMivraTokenList list;
    list.SetFault(0, TOKEN_ERR_ACCESS_DENIED);
    const QString line = MivraToolsControllerProbe::keyListFaultText(*window, list);
    EXPECT_TRUE(line.contains(QStringLiteral("lacks the permission"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("another user"))) << line.toStdString();
}

}  // namespace
