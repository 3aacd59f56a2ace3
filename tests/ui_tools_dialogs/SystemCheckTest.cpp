// The system check windows of the real main window: their rows with and without a key, the
// refresh notification, and the failing PIN attribute read.
#include <QAbstractItemView>
#include <QDialog>
#include <QHeaderView>
#include <QTreeView>

#include <thread>

#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "TokenServiceFaults.h"
#include "contract/TokenService.h"
#include "contract/XOVLocalized.h"
#include "ui/common/NotificationCenter.h"
#include "ui/tools/SysInfoWindowController.h"

namespace {

// Opens the system check window from the main window and compares its table, one name and one
// status per row, with the localized texts. A test usually makes and plugs a virtual key, opens
// the main window, presses the button and then reads the rows from the table's model, not from the
// screen. Later changes arrive by a refresh notification or by a call from another thread. Check
// windows are found by object name among the children of the main window, so several can be open
// at once.
class SystemCheckTest : public MainWindowFixture {
protected:
    QList<QDialog*> checkWindows() const {
        return window->findChildren<QDialog*>(QStringLiteral("SysInfoWindowController"));
    }

    // The one open check window.
    QDialog* checkWindow() const {
        // A wrong count is recorded as a failure but does not end the test. With no window
        // value(0) gives null, which is why callers assert on the pointer before they use it.
        const QList<QDialog*> windows = checkWindows();
        EXPECT_EQ(windows.size(), 1);
        return windows.value(0);
    }

    // Name and status of each row, "name=status".
    static QStringList rows(QDialog* check) {
        const QAbstractItemModel* model =
            check->findChild<QAbstractItemView*>(QStringLiteral("tableView"))->model();
        QStringList rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            rows << model->index(row, 0).data().toString() + QLatin1Char('=') +
                        model->index(row, 1).data().toString();
        }
        return rows;
    }

    // Returns the status of a row counted from 1, so 4 reads index 3, but only if its name is the
    // expected one. Otherwise the text returned names the row and key, which makes a failed
    // comparison readable. A number past the end gives an empty name and ends the same way. The
    // status is all that follows the first equals sign, so further ones stay in it.
    static QString row(QDialog* check, int number, const char* nameKey) {
        return rows(check).value(number - 1).section(QLatin1Char('='), 0, 0) == text(nameKey)
                   ? rows(check).value(number - 1).section(QLatin1Char('='), 1)
                   : QStringLiteral("<row %1 is not %2>").arg(number).arg(QLatin1String(nameKey));
    }
};

TEST_F(SystemCheckTest, WithoutKeyTheRowsSayNotConnected) {
    openWindow(0);
    window->btnSystemInfo();
    QDialog* check = checkWindow();
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isVisible());
    // Not modal, so btnSystemInfo() returns while the window is open and no ModalDriver is needed.
    EXPECT_FALSE(check->isModal());
    EXPECT_EQ(check->windowTitle(), text("STR_ID_SYS_DETECT"));
    // The six rows, then those of web login: the browsers (not checked here, where no program
    // of the tool runs the check), p11-kit and TLS 1.3 signing.
    ASSERT_EQ(rows(check).size(), 9);
    EXPECT_EQ(rows(check)[6],
              text("WebLogin_Item_Browsers") + QLatin1Char('=') + text("WebLogin_Not_Checked"));
    EXPECT_FALSE(row(check, 1, "STR_CHECK_LIST_ITEM1").isEmpty());
    EXPECT_FALSE(row(check, 2, "STR_CHECK_LIST_ITEM2").isEmpty());
    EXPECT_EQ(row(check, 3, "STR_CHECK_LIST_ITEM3"), QLatin1String(buildconfig::kVersion));
    // No key, so no count of tries either, not a made-up 0.
    EXPECT_EQ(row(check, 4, "STR_CHECK_LIST_ITEM4"), text("Dlg_SysCheck_NoKey"));
    EXPECT_EQ(row(check, 5, "STR_CHECK_LIST_ITEM5"), text("Dlg_SysCheck_value5"));
    EXPECT_EQ(row(check, 6, "STR_CHECK_LIST_ITEM6"), text("Dlg_SysCheck_value3"));
}

TEST_F(SystemCheckTest, KeyRowsShowTriesAndTheSerialWithoutItsPadding) {
    createKey({"padded"});
    plug("padded");
    openWindow(1);
    window->btnSystemInfo();
    QDialog* check = checkWindow();
    ASSERT_NE(check, nullptr);
    // A key newly made in the store has 6 tries left.
    EXPECT_EQ(row(check, 4, "STR_CHECK_LIST_ITEM4"), QStringLiteral("6"));
    // Exactly one blank stands between serial and status text, so the padding must be cut off
    // before the two are joined.
    EXPECT_EQ(row(check, 5, "STR_CHECK_LIST_ITEM5"),
              QStringLiteral("SNpadded ") + text("Dlg_SysCheck_value1"));
    EXPECT_EQ(row(check, 6, "STR_CHECK_LIST_ITEM6"), text("Dlg_SysCheck_Success"));
    const auto* table = check->findChild<QTreeView*>(QStringLiteral("tableView"));
    EXPECT_FALSE(table->isSortingEnabled());
    EXPECT_FALSE(table->header()->sectionsMovable());
    // With nothing selected value(0) is an invalid index whose row is -1, so this fails then too.
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 0) << "row 1 selected";
}

TEST_F(SystemCheckTest, BlockedPinIsNotAPassedCheck) {
    createKey({"blocked"});
    // Changed before the key is plugged, so the first read already finds no tries left. The row
    // then shows a real 0, unlike the "no key" text of a missing key.
    store.store().modifyKey("blocked", [](ukeysim::VirtualKey& key) { key.remainingTries = 0; });
    plug("blocked");
    openWindow(1);
    window->btnSystemInfo();
    QDialog* check = checkWindow();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(row(check, 4, "STR_CHECK_LIST_ITEM4"), QStringLiteral("0"));
    EXPECT_EQ(row(check, 6, "STR_CHECK_LIST_ITEM6"), text("Dlg_SysCheck_PinBlocked"));
}

TEST_F(SystemCheckTest, RefreshWithoutKeyDataKeepsTheTries) {
    createKey({"refresh"});
    plug("refresh");
    openWindow(1);
    window->btnSystemInfo();
    QDialog* check = checkWindow();
    ASSERT_NE(check, nullptr);
    // The notification carries no key data, which the window shows as no connected key although
    // the key is still plugged. The rows are read at once, so the refresh has to be done when
    // postNotification() returns.
    NotificationCenter::defaultCenter().postNotification(SysInfoWindowController::kSysInfoRefresh);
    // Kept, but not shown for a key that is not connected.
    EXPECT_EQ(row(check, 4, "STR_CHECK_LIST_ITEM4"), text("Dlg_SysCheck_NoKey"));
    EXPECT_EQ(row(check, 5, "STR_CHECK_LIST_ITEM5"), text("Dlg_SysCheck_value5"));
    EXPECT_EQ(row(check, 6, "STR_CHECK_LIST_ITEM6"), text("Dlg_SysCheck_value3"));
}

TEST_F(SystemCheckTest, RefreshFromAnotherThreadShowsTheFirstKeyInItsLanguage) {
    // Opened without a key, so the serial checked below can only come from the later refresh.
    openWindow(0);
    window->btnSystemInfo();
    QDialog* check = checkWindow();
    ASSERT_NE(check, nullptr);
    createKey({"late"});
    plug("late");
    // The main window must list the key before the refresh, or there would be no first key to
    // show.
    WAIT_UNTIL(keyBox()->count() == 1);
    // join() stops this thread's event loop until the call returns, so RefreahSysInfo() must not
    // wait for the GUI thread. The rows may change only once events run again, hence the wait that
    // follows.
    std::thread([this] { window->RefreahSysInfo(); }).join();
    WAIT_UNTIL(rows(check).value(4).contains(QStringLiteral("SNlate")));
    EXPECT_EQ(row(check, 5, "STR_CHECK_LIST_ITEM5"),
              QStringLiteral("SNlate") + QLatin1Char(' ') + text("Dlg_SysCheck_value1"))
        << "the refresh shows the serial without the blanks that pad it";
    EXPECT_EQ(row(check, 4, "STR_CHECK_LIST_ITEM4"), QStringLiteral("6"));
}

TEST_F(SystemCheckTest, EveryPressOpensAnotherWindowAndAClosedOneGoes) {
    openWindow(0);
    window->btnSystemInfo();
    window->btnSystemInfo();
    const QList<QDialog*> windows = checkWindows();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_NE(windows[0], windows[1]);
    // A QPointer turns null when the dialog is deleted, which tells deletion from mere hiding; the
    // pointer in the list would just dangle.
    QPointer<QDialog> closed(windows[0]);
    ModalDriver::click(closed, "doneButton");
    WAIT_UNTIL(closed.isNull());
    // Posted after the deletion, so a refresh that still tried to reach the closed window would
    // show up here.
    NotificationCenter::defaultCenter().postNotification(SysInfoWindowController::kSysInfoRefresh);
    EXPECT_EQ(checkWindows().size(), 1);
}

TEST_F(SystemCheckTest, FailingPinAttributeReadShowsTheAlertAndNoWindow) {
    createKey({"failing"});
    plug("failing");
    openWindow(1);
    // Set after openWindow(1), so the main window has loaded the key before reads of the PIN
    // attributes fail.
    const TokenServiceFaults failing(TOKEN_PARAM_PINATTR, 0xE011000F);
    ModalDriver driver;
    driver.then(ModalDriver::accept);
    window->btnSystemInfo();
    ASSERT_TRUE(driver.waitForAll());
    ASSERT_EQ(driver.seen().size(), 1);
    // The text starts with the separator because the alert has no window title. The error code
    // follows as eight hex digits without 0x. One arg() call fills all the places together, so a
    // percent sign in a translated text is not replaced again.
    EXPECT_EQ(driver.seen()[0], QStringLiteral("|%1|%2 %3 E011000F")
                                    .arg(text("STR_ID_ERROR"), text("Vorudiv_Windows_State_Check"),
                                         text("STR_ID_FAIL")));
    EXPECT_TRUE(checkWindows().isEmpty());
}

}  // namespace
