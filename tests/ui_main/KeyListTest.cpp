// The window following keys being plugged, pulled and changed, and its list display.
#include <QDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <functional>
#include <mutex>

#include "DeviceEventHold.h"
#include "EnabledRecorder.h"
#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "contract/TokenService.h"
#include "contract/XOVLocalized.h"
#include "ui/common/DeviceNotifications.h"
#include "ui/common/NotificationCenter.h"
#include "ui/common/SlotBoundDialog.h"
#include "ui/tree/SimpleNodeData.h"
#include "ui/tree/TreeNode.h"

namespace {

// Most tests change a key in the store and let the change travel through a device event and a
// reload to the key box, the certificate table and the buttons. They wait for the box or the
// Refresh button to show that the reload is over and then compare the rest.
class KeyListTest : public MainWindowFixture {
protected:
    // Keys alpha and beta plugged, the window open and the key at position 1 chosen.
    void openWithSecondOfTwoKeysChosen() {
        createKey({.name = "alpha"});
        createKey({.name = "beta"});
        plug("alpha");
        plug("beta");
        ASSERT_NO_FATAL_FAILURE(openWindow(2));
        // Which of the two keys is at position 1 is not fixed here; tests that need the name ask
        // keyIndex().
        choose(keyBox(), 1);
    }
};

// Stands in for the key information and label dialogs.
class StandInDialog : public QDialog, public SlotBoundDialog {
public:
    explicit StandInDialog(uint32_t slotID) : m_slotID(slotID) {}

    uint32_t dialogSlotID() const override { return m_slotID; }
    // The thread is noted before close(), which ends a running exec() with Rejected and so lets
    // the test go on to its checks.
    void closeWindow() override {
        closedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        close();
    }

    // Stays false when the dialog is not closed through closeWindow() at all, so the test that
    // checks it covers both.
    bool closedOnMainThread = false;

private:
    uint32_t m_slotID;
};

// Every key notification posted while it lives, from any thread.
class NotificationRecorder {
public:
    // Registers one callback for each of the four names, with the recorder itself as the observer.
    // The callbacks hold `this`, so the destructor has to take them out again.
    NotificationRecorder() {
        for (const QString& name :
             {DeviceNotifications::kXOVDeviceRefresh, DeviceNotifications::kXOVDeviceAdd,
              DeviceNotifications::kXOVDeviceRemove,
              DeviceNotifications::kDeviceRemoveWindowClose}) {
            NotificationCenter::defaultCenter().addObserver(this, name,
                                                            [this, name](const QVariantMap&) {
                                                                // The callback may run on a thread other than the
                                                                // test's, so the list is changed under the lock.
                                                                std::lock_guard guard(m_lock);
                                                                m_names << name;
                                                            });
        }
    }
    ~NotificationRecorder() { NotificationCenter::defaultCenter().removeObserver(this); }

    // Returns a copy made under the lock, which the caller can read while further notifications
    // come in.
    QStringList names() {
        std::lock_guard guard(m_lock);
        return m_names;
    }

private:
    std::mutex m_lock;
    QStringList m_names;
};

// Puts an event straight into the queue, without a change to any key, so that codes can be sent
// which no key operation here produces. It returns void because a gtest ASSERT can stand only in
// such a function.
void appendEvent(uint32_t code, uint32_t slotID) {
    _S_EVENT_INFO event = {};
    event.dwEventType = code;
    event.dwSlotID = slotID;
    ASSERT_EQ(P11_TOKEN_AppendEvent(&event), 0u);
}

}  // namespace

TEST_F(KeyListTest, WithoutKeysTheBoxIsEmptyAndEveryKeyButtonDisabled) {
    ASSERT_NO_FATAL_FAILURE(openWindow(0));
    EXPECT_EQ(keyBox()->currentText(), QString());
    for (const char* name :
         {"mBtnViewCert", "mBtnDeleteCert", "mBtnVerifyPin", "mBtnChangePin", "mBtnChangeLabel",
          "mBtnViewKeyInfo", "mBtnClearKeyInfo", "mBtnWebLogin", "mBtnInit"}) {
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    }
    // Reloading and the system check do not need a key, so these two stay usable with an empty
    // box.
    EXPECT_TRUE(button("mBtnRefresh")->isEnabled());
    EXPECT_TRUE(button("mBtnSystemInfo")->isEnabled());
}

TEST_F(KeyListTest, SetUpDisablesTheKeyButtonsBeforeTheFirstReload) {
    // Made by hand instead of with openWindow(), so that the checks below run on the state set-up
    // leaves and not on that of a finished reload.
    window = std::make_unique<MivraToolsController>();
    window->showWindow();
    // Nothing of the first reload has reached the window yet.
    for (const char* name : {"mBtnViewCert", "mBtnDeleteCert", "mBtnVerifyPin", "mBtnChangePin",
                             "mBtnChangeLabel", "mBtnViewKeyInfo", "mBtnClearKeyInfo"}) {
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    }
    // Lets the first reload end before the test does.
    WAIT_UNTIL(button("mBtnRefresh")->isEnabled());
}

TEST_F(KeyListTest, PullingTheLastKeyLeavesNoCertificateRows) {
    createKey({.name = "alpha", .certificates = 2});
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    ASSERT_EQ(certTable()->model()->rowCount(), 2);
    pull("alpha");
    WAIT_UNTIL(keyBox()->count() == 0);
    // The table is read without a further wait: it must be empty by the time the box is.
    EXPECT_EQ(certTable()->model()->rowCount(), 0);
}

TEST_F(KeyListTest, CertificateColumnsCanBeResizedAndCellsShowTheirWholeTextAsTooltip) {
    createKey({.name = "alpha", .certificates = 1});
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    // The page is brought to the front so that the header has the width it is really shown with.
    child<QTabWidget>("tabView")->setCurrentWidget(child<QWidget>("TABLE_CERT"));
    const QHeaderView* header = certTable()->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::Interactive) << column;
        // Each column gets at least a fifth of the header: at a width of 600 that is 120.
        EXPECT_GE(header->sectionSize(column), header->width() / 5) << column;
        const QModelIndex cell = certTable()->model()->index(0, column);
        EXPECT_FALSE(cell.data(Qt::ToolTipRole).toString().isEmpty()) << column;
        EXPECT_EQ(cell.data(Qt::ToolTipRole), cell.data(Qt::DisplayRole)) << column;
    }
}

TEST_F(KeyListTest, DatesAreWholeWhenTheCertificatesAreFirstShownInTheSmallestWindow) {
    createKey({.name = "alpha", .certificates = 1});
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    // The order matters: the window is made small first and the certificate page shown afterwards,
    // so the columns get their first layout at the smallest size.
    window->resize(window->minimumSizeHint());
    child<QTabWidget>("tabView")->setCurrentWidget(child<QWidget>("TABLE_CERT"));
    // Columns 2 and 3 hold the two dates of a certificate.
    for (int column : {2, 3}) {
        const QModelIndex cell = certTable()->model()->index(0, column);
        QStyleOptionViewItem option;
        // Takes the table's font and style, without which the size hint would not fit what the
        // table draws.
        option.initFrom(certTable());
        // Compares the width the cell has with the width its delegate asks for; a narrower cell
        // would cut the date short.
        EXPECT_GE(certTable()->visualRect(cell).width(),
                  certTable()->itemDelegateForIndex(cell)->sizeHint(option, cell).width())
            << column;
    }
}

TEST_F(KeyListTest, ChoosingAnotherKeyScrollsTheTableBackToItsLeftEdge) {
    createKey({.name = "alpha", .certificates = 1});
    createKey({.name = "beta", .certificates = 1});
    plug("alpha");
    plug("beta");
    ASSERT_NO_FATAL_FAILURE(openWindow(2));
    child<QTabWidget>("tabView")->setCurrentWidget(child<QWidget>("TABLE_CERT"));
    // Three times the viewport forces a scroll range: with a viewport of 400 the first column
    // alone is 1200 wide, which leaves at least 800 to scroll.
    certTable()->horizontalHeader()->resizeSection(0, 3 * certTable()->viewport()->width());
    QScrollBar* columns = certTable()->horizontalScrollBar();
    // The range follows the new column width at the next layout, so scrolling before that would
    // have no effect.
    WAIT_UNTIL(columns->maximum() > 0);
    columns->setValue(columns->maximum());
    choose(keyBox(), 1);
    EXPECT_EQ(columns->value(), columns->minimum());
}

TEST_F(KeyListTest, PluggedKeyAppearsIsChosenAndFillsTheTable) {
    createKey({.name = "alpha", .certificates = 2});
    ASSERT_NO_FATAL_FAILURE(openWindow(0));
    plug("alpha");
    WAIT_UNTIL(keyBox()->count() == 1);
    EXPECT_EQ(keyBox()->currentIndex(), 0);
    EXPECT_EQ(keyBox()->currentText(), keyTitle("SNalpha", "Label alpha"));
    // An ASSERT, because the cells of row 1 are read next.
    ASSERT_EQ(certTable()->model()->rowCount(), 2);
    const QAbstractItemModel* cells = certTable()->model();
    EXPECT_EQ(cells->index(1, 0).data().toString(), QStringLiteral("Test"));  // subject CN
    EXPECT_EQ(cells->index(1, 1).data().toString(), QStringLiteral("Test"));  // issuer CN
    EXPECT_FALSE(cells->index(1, 2).data().toString().isEmpty());
    EXPECT_FALSE(cells->index(1, 3).data().toString().isEmpty());
    EXPECT_TRUE(button("mBtnVerifyPin")->isEnabled());
    EXPECT_TRUE(button("mBtnViewKeyInfo")->isEnabled());
    EXPECT_TRUE(button("mBtnRefresh")->isEnabled());
}

TEST_F(KeyListTest, AnotherKeyArrivingLeavesTheChosenKeysButtonsAndTableAlone) {
    createKey({.name = "alpha", .certificates = 2});
    createKey({.name = "beta"});
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    // The second row is selected, so a selection put back to the first row would be noticed at the
    // end.
    certTable()->selectRow(1);
    ASSERT_TRUE(button("mBtnViewCert")->isEnabled());
    // The recorders start after the row is selected, so they hold only what beta's arrival causes.
    EnabledRecorder verifyPin("mBtnVerifyPin");
    EnabledRecorder viewCert("mBtnViewCert");
    int tableResets = 0;
    // Counts resets because a reset drops the selection and the scroll position even when the same
    // rows come back.
    QObject::connect(certTable()->model(), &QAbstractItemModel::modelReset,
                     [&tableResets] { ++tableResets; });

    plug("beta");
    // The box alone is not enough: Refresh is enabled again once the reload is over, and the
    // checks below need its final state.
    WAIT_UNTIL(keyBox()->count() == 2 && button("mBtnRefresh")->isEnabled());
    EXPECT_EQ(keyIndex("alpha"), 0);
    EXPECT_EQ(keyBox()->currentIndex(), 0);
    // An empty list also rules out a short flicker, which would have left a false and a true.
    EXPECT_TRUE(verifyPin.states().empty());
    EXPECT_TRUE(viewCert.states().empty());
    EXPECT_EQ(tableResets, 0);
    // value(0) gives an invalid index with row -1 when nothing is selected, so a lost selection
    // fails the comparison without reading past the list.
    EXPECT_EQ(certTable()->selectionModel()->selectedRows().value(0).row(), 1);

    // The chosen key leaving does change them.
    pull("alpha");
    WAIT_UNTIL(keyBox()->count() == 1);
    EXPECT_EQ(keyIndex("beta"), 0);
    // Beta has no certificates, so rows left here would be alpha's.
    EXPECT_EQ(certTable()->model()->rowCount(), 0);
    EXPECT_FALSE(button("mBtnViewCert")->isEnabled());
}

TEST_F(KeyListTest, PullingTheChosenKeyLeavesTheChoiceToTheHolder) {
    ASSERT_NO_FATAL_FAILURE(openWithSecondOfTwoKeysChosen());
    // The names are taken from the positions in the box, so the test holds whichever key is listed
    // second.
    const std::string chosen = keyIndex("alpha") == 1 ? "alpha" : "beta";
    const std::string other = chosen == "alpha" ? "beta" : "alpha";

    // The other key was in view: choosing it would hand it the keystroke meant for the one
    // that left.
    pull(chosen);
    WAIT_UNTIL(keyBox()->count() == 1);
    // An index of -1 means that no key is chosen, although one is still listed.
    EXPECT_EQ(keyBox()->currentIndex(), -1);
    EXPECT_EQ(keyBox()->placeholderText(), text("KeyBox_Choose"));
    EXPECT_FALSE(button("mBtnVerifyPin")->isEnabled());
    EXPECT_EQ(certTable()->model()->rowCount(), 0);

    // Back in, it is not chosen again by itself either; the holder's choice is.
    plug(chosen);
    // Waits for the end of the reload, so a choice made by it would already show in the next line.
    WAIT_UNTIL(keyBox()->count() == 2 && button("mBtnRefresh")->isEnabled());
    EXPECT_EQ(keyBox()->currentIndex(), -1);
    choose(keyBox(), keyIndex(other));
    EXPECT_TRUE(button("mBtnVerifyPin")->isEnabled());

    // With no key left, a key plugged in is the one to work on.
    pull("alpha");
    pull("beta");
    // The box has to be seen empty before the next plug, since it is the empty box that makes a
    // new key the chosen one.
    WAIT_UNTIL(keyBox()->count() == 0);
    EXPECT_EQ(keyBox()->placeholderText(), text("KeyBox_PlugIn"));
    plug(chosen);
    WAIT_UNTIL(keyBox()->count() == 1 && keyBox()->currentIndex() == 0);
}

TEST_F(KeyListTest, ChosenKeyStaysChosenWhateverComesAndGoesBeside) {
    ASSERT_NO_FATAL_FAILURE(openWithSecondOfTwoKeysChosen());
    const QString chosen = keyBox()->currentText();
    createKey({.name = "gamma"});
    // The key at position 0 is the one to pull: its leaving moves the chosen key from position 1
    // to 0, so keeping the index instead of the key would be noticed.
    const std::string first = keyIndex("alpha") == 0 ? "alpha" : "beta";

    // Each event is a reload; after each the next keystroke must reach the same key.
    const std::function<void()> events[] = {
        [&] { plug("gamma"); },
        [&] { pull(first); },
        [&] { plug(first); },
        [&] { QTest::mouseClick(button("mBtnRefresh"), Qt::LeftButton); },
    };
    // The events build on each other: the third plugs in again what the second has pulled.
    for (const auto& event : events) {
        event();
        // Right after the event the old state still meets the condition below; the pause gives the
        // reload time to start.
        QTest::qWait(50);
        // The text is compared and not the index, because the position of the chosen key changes
        // as others come and go.
        WAIT_UNTIL(button("mBtnRefresh")->isEnabled() && keyBox()->currentText() == chosen);
    }
    EXPECT_TRUE(button("mBtnVerifyPin")->isEnabled());
}

TEST_F(KeyListTest, KeySwappedInASlotIsTheOneShownOnceTheEventsAreHandled) {
    createKey({.name = "alpha"});
    createKey({.name = "beta"});
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    std::string shown = "alpha";
    std::string other = "beta";
    // The removal and the arrival of one slot reach the window back to back; a few swaps,
    // since list work run out of order showed only now and then.
    for (int swap = 0; swap < 6; ++swap) {
        {
            // The hold lasts for the inner block, so the swap is complete before the window is
            // waited for.
            DeviceEventHold events(kTimeoutMs);
            swapUnseen(events, shown, other);
        }
        // Keeps `shown` on the key that is plugged: after the first swap it is beta, after the
        // second alpha again.
        std::swap(shown, other);
        const QString title = keyTitle("SN" + shown, "Label " + shown);
        WAIT_UNTIL(keyBox()->count() == 1 && keyBox()->itemText(0) == title);
        // A list made for an earlier event would land a little later.
        QTest::qWait(100);
        // Checked again after the pause, as the wait above could have been met by a state that a
        // late list then replaced.
        ASSERT_EQ(keyBox()->count(), 1) << "after swap " << swap;
        ASSERT_EQ(keyBox()->itemText(0), title) << "after swap " << swap;
    }
}

TEST_F(KeyListTest, DataChangeKeepsTheChosenPosition) {
    ASSERT_NO_FATAL_FAILURE(openWithSecondOfTwoKeysChosen());
    // The key that is not chosen is the one changed, so its reload must leave the choice at
    // position 1 alone.
    const std::string first = keyIndex("alpha") == 0 ? "alpha" : "beta";

    // The change reaches the window as a data event of that key alone.
    ukeysim({"set", first, "--label", "Changed"});
    // Position 0 is required and not just a match, so the changed key must also keep its place.
    WAIT_UNTIL(keyBox()->findText(keyTitle("SN" + first, "Changed")) == 0);
    EXPECT_EQ(keyBox()->count(), 2);
    EXPECT_EQ(keyBox()->currentIndex(), 1);
}

TEST_F(KeyListTest, FirstKeyWithoutLabelDoesNotHideTheOthers) {
    createKey({.name = "alpha"});
    createKey({.name = "beta"});
    for (const char* name : {"alpha", "beta"}) {
        // The label is removed in the store before the plug, so the window meets both keys without
        // one from the start.
        store.store().modifyKey(name, [](ukeysim::VirtualKey& key) { key.label.clear(); });
        plug(name);
    }
    ASSERT_NO_FATAL_FAILURE(openWindow(2));
    // findText() gives -1 for a missing entry, and any position will do, as the order is not
    // tested here.
    EXPECT_GE(keyBox()->findText(keyTitle("SNalpha", "")), 0);
    EXPECT_GE(keyBox()->findText(keyTitle("SNbeta", "")), 0);
    EXPECT_EQ(keyBox()->currentIndex(), 0);
}

TEST_F(KeyListTest, InvalidEntryBetweenValidOnesKeepsTheCertificateIndexes) {
    createKey({.name = "alpha"});
    store.addRsaContainer("alpha", "a-first", 1, true);
    // The middle container is the one that must not become a row; it still takes up index 1 on the
    // key.
    store.addRsaContainer("alpha", "b-pending", 1, false);
    store.addRsaContainer("alpha", "c-last", 1, true);
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));

    const TreeNode* key = MivraToolsControllerProbe::rootNode(*window).childAtIndex(0);
    ASSERT_EQ(key->numberOfChildren(), 2);
    std::vector<int> indexes;
    for (const TreeNode* cert : key->children()) {
        // The cast relies on the nodes below a key carrying SimpleNodeData.
        indexes.push_back(static_cast<const SimpleNodeData*>(cert->nodeData())->getCertIndex());
    }
    // The indexes count the entries on the key, not the rows shown. Numbered by row, the last
    // certificate would get 1, which belongs to b-pending, instead of 2.
    EXPECT_EQ(indexes, (std::vector<int>{0, 2}));
    EXPECT_EQ(certTable()->model()->rowCount(), 2);
    EXPECT_EQ(certTable()->model()->index(1, 0).data().toString(), QStringLiteral("Test"));
}

TEST_F(KeyListTest, RefreshDisablesRefreshAndSystemCheckWhileItRuns) {
    createKey({.name = "alpha"});
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    EnabledRecorder refresh("mBtnRefresh");
    EnabledRecorder systemInfo("mBtnSystemInfo");
    EnabledRecorder verify("mBtnVerifyPin");

    QTest::mouseClick(button("mBtnRefresh"), Qt::LeftButton);
    WAIT_UNTIL(refresh.sawDisabledThenEnabled() && systemInfo.sawDisabledThenEnabled());
    // Exactly one change to disabled and one back: a second reload or a flicker would add further
    // entries.
    EXPECT_EQ(refresh.states(), (std::vector<bool>{false, true}));
    EXPECT_EQ(systemInfo.states(), (std::vector<bool>{false, true}));
    // The key stays listed and chosen meanwhile: its buttons are not touched.
    EXPECT_EQ(verify.states(), std::vector<bool>{});
    EXPECT_EQ(keyBox()->count(), 1);
    EXPECT_EQ(keyBox()->currentIndex(), 0);
}

TEST_F(KeyListTest, UnknownEventCodeIsIgnored) {
    createKey({.name = "alpha"});
    const uint32_t slot = plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    // Started after the window is open, so what the first reload posted is not in the list.
    NotificationRecorder posted;

    // Events arrive in order: once the data change is seen, the code before it was handled.
    appendEvent(3, slot);
    appendEvent(DATA_ADDCERT, slot);
    WAIT_UNTIL(!posted.names().isEmpty());
    // One name in all: the data change posted its refresh, and the code 3 before it posted
    // nothing.
    EXPECT_EQ(posted.names(), QStringList{DeviceNotifications::kXOVDeviceRefresh});
}

TEST_F(KeyListTest, KeyWithoutPinIsAskedForOneAgainOnlyWhenPluggedAgainOrAsked) {
    createKey({.name = "alpha", .pinNeverSet = true});
    createKey({.name = "beta"});
    plug("alpha");
    const QString setPinAlert = XOVLocalized::localizedStringForKey(QStringLiteral("STR_ID_SETPIN"),
                                                                    QStringLiteral("1033"));
    ModalDriver modals;
    // Used for each of the three requests: it checks that the window is the set-PIN alert and
    // cancels it, so the key stays without a PIN.
    const auto cancelSetPin = [&](QWidget* alert) {
        EXPECT_TRUE(ModalDriver::textOf(alert).startsWith(setPinAlert));
        ModalDriver::clickText(alert, QStringLiteral("Cancel"));
    };
    modals.then(cancelSetPin);
    // Opened by hand, because the alert comes up with the first display and is waited for through
    // the driver.
    window = std::make_unique<MivraToolsController>();
    window->showWindow();
    ASSERT_TRUE(modals.waitForAll());

    // Reloads and another key's arrival do not bring it back.
    QTest::mouseClick(button("mBtnRefresh"), Qt::LeftButton);
    plug("beta");
    WAIT_UNTIL(keyBox()->count() == 2 && button("mBtnRefresh")->isEnabled());
    // A request may be queued behind the display of the key; it is delivered here, so it would be
    // counted below.
    QCoreApplication::sendPostedEvents();
    QTest::qWait(100);
    EXPECT_EQ(modals.seen().size(), 1);

    // The holder asks.
    modals.then(cancelSetPin);
    QTest::mouseClick(button("mBtnChangePin"), Qt::LeftButton);
    ASSERT_TRUE(modals.waitForAll());

    // Plugged again.
    pull("beta");
    pull("alpha");
    // Both keys leave, so alpha is chosen by itself when it comes back, and the alert belongs to
    // the chosen key.
    WAIT_UNTIL(keyBox()->count() == 0);
    modals.then(cancelSetPin);
    plug("alpha");
    ASSERT_TRUE(modals.waitForAll());
}

TEST_F(KeyListTest, KeyWithPinDoesNotAskForOne) {
    createKey({.name = "alpha"});
    plug("alpha");
    // Any modal window fails the test.
    ModalDriver modals;
    window = std::make_unique<MivraToolsController>();
    window->showWindow();
    // The key has to be listed first; before that the lack of an alert would say nothing.
    WAIT_UNTIL(keyBox()->count() == 1);
    // A set-PIN request would be queued behind the display that chose the key.
    QCoreApplication::sendPostedEvents();
    QTest::qWait(50);
    EXPECT_TRUE(modals.seen().isEmpty());
}

TEST_F(KeyListTest, PullingAKeyClosesOnlyItsOwnDialogsOnTheMainThread) {
    createKey({.name = "alpha"});
    createKey({.name = "beta"});
    const uint32_t alphaSlot = plug("alpha");
    const uint32_t betaSlot = plug("beta");
    ASSERT_NO_FATAL_FAILURE(openWindow(2));
    auto alphaDialog = std::make_unique<StandInDialog>(alphaSlot);
    auto betaDialog = std::make_unique<StandInDialog>(betaSlot);
    // Both dialogs are registered, so it is the slot number that must decide which one is closed.
    window->slotDialogs().add(alphaDialog.get());
    window->slotDialogs().add(betaDialog.get());
    betaDialog->show();

    // The pull comes while alpha's dialog runs its modal session; a dialog left open would
    // be accepted by the safety timer.
    QTimer::singleShot(0, [this] { pull("alpha"); });
    // With the dialog as its context, the timer does nothing once the dialog is gone.
    QTimer::singleShot(kTimeoutMs, alphaDialog.get(), &QDialog::accept);
    // The result tells who ended the session: Rejected comes from close(), while Accepted would
    // mean that the timer had to do it.
    EXPECT_EQ(alphaDialog->exec(), QDialog::Rejected);
    EXPECT_TRUE(alphaDialog->closedOnMainThread);
    EXPECT_TRUE(betaDialog->isVisible());
    WAIT_UNTIL(keyBox()->count() == 1);
    // The window was given plain pointers, so they are taken out before the dialogs are destroyed
    // at the end of the test.
    window->slotDialogs().remove(alphaDialog.get());
    window->slotDialogs().remove(betaDialog.get());
}
