// The status check of the chosen key through the window, on the demo key.
#include <QTreeWidget>

#include "KeyOpsFixture.h"

namespace {

// The check opens as a modal window whose findings are gone once it closes, so each test copies
// them into strings in a ModalDriver step and compares them after clickThrough returns. The states
// to be judged are made in the simulated store, before the window opens or while it is showing the
// key.
class KeyStatusCheckWindowTest : public KeyOpsFixture {
protected:
    void openOnDemoKey() {
        ukeysim({"demo", "--force"});
        ukeysim({"delete", "demo2"});
        ASSERT_NO_FATAL_FAILURE(openWindow(1));
        // The rows may arrive after the window has opened, so they are waited for before a test
        // presses anything.
        WAIT_UNTIL(certTable()->model()->rowCount() == 2);
    }
    // "item|finding|advice" of every verdict of the window.
    static QStringList verdicts(QWidget* window) {
        // Joining the three columns lets a test compare a whole verdict, or only its beginning, as
        // one string.
        const auto* view = window->findChild<QTreeWidget*>(QStringLiteral("findingsView"));
        QStringList rows;
        for (int row = 0; row < view->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = view->topLevelItem(row);
            rows << item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') +
                        item->text(2);
        }
        return rows;
    }
};

TEST_F(KeyStatusCheckWindowTest, DemoKeyVerdictsAndCleanUpStartsTheClearing) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    ASSERT_TRUE(button("mBtnSysCheck")->isEnabled());
    // Taken before the check, to show at the end that the cancelled clearing removed nothing.
    const size_t objectsBefore = store.store().readKey("demo1").objects.size();
    ModalDriver modals;
    QStringList rows;
    modals
        .then([&](QWidget* check) {
            // Read before the click, because Clean Up closes this window.
            rows = verdicts(check);
            ModalDriver::click(check, "cleanUpButton");
        })
        .then(cancel)  // the clearing's PIN pad
        .then(press);
    clickThrough("mBtnSysCheck", modals);
    // An ASSERT, since the fixed indexes below would otherwise reach past a shorter list. The five
    // are the connection, the PIN, one verdict for each of the two certificates, and the key
    // pairs.
    ASSERT_EQ(rows.size(), 5) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows[0], text("KeyCheck_Item_Connection") + QLatin1Char('|') +
                           text("KeyCheck_Answers") + QLatin1Char('|') +
                           text("KeyCheck_Nothing_To_Do"));
    EXPECT_TRUE(rows[1].startsWith(text("KeyCheck_Item_Pin") + QLatin1Char('|') +
                                   text("KeyCheck_Pin_Tries").arg(6)));
    EXPECT_TRUE(rows[2].startsWith(text("KeyCheck_Item_Cert").arg(QStringLiteral("测试用户"))));
    EXPECT_TRUE(rows[4].startsWith(text("KeyCheck_Item_KeyPairs")));
    // The report must not show the PIN in any verdict.
    for (const QString& row : rows) {
        EXPECT_FALSE(row.contains(QLatin1String(ukeysim::testing::TempStore::kPin)));
    }
    // Clean Up closed the check and ran the clearing, which the cancelled pad ended.
    EXPECT_TRUE(modals.seen().last().startsWith(text("STR_ID_C_DEL_CORKEY")));
    EXPECT_EQ(store.store().readKey("demo1").objects.size(), objectsBefore);
}

TEST_F(KeyStatusCheckWindowTest, TwoCertificatesWithOneLabelAreAWarning) {
    // ukeysim labels every imported certificate "cert".
    createKey({"twins", 2});
    plug("twins");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    WAIT_UNTIL(certTable()->model()->rowCount() == 2);
    ModalDriver modals;
    QStringList rows;
    modals.then([&](QWidget* check) {
        rows = verdicts(check);
        check->close();
    });
    clickThrough("mBtnSysCheck", modals);
    // Looks for the complete verdict at any position: two certificates share the label "cert",
    // with the matching advice.
    EXPECT_TRUE(rows.contains(text("KeyCheck_Item_Labels") + QLatin1Char('|') +
                              text("KeyCheck_Labels_Shared").arg(2).arg(QStringLiteral("cert")) +
                              QLatin1Char('|') + text("KeyCheck_Labels_Shared_Do")))
        << rows.join(QLatin1Char('\n')).toStdString();
}

TEST_F(KeyStatusCheckWindowTest, BlockedPinIsAProblemWithTheUnblockAsRemedy) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    // Changed behind the open window, so the test first waits until the window shows the PIN as
    // blocked; only then does it start the check.
    store.store().modifyKey("demo1", [](ukeysim::VirtualKey& key) { key.remainingTries = 0; });
    WAIT_UNTIL(pinState() == text("PinState_Blocked"));
    ModalDriver modals;
    QStringList rows;
    bool cleanUpOffered = false;
    modals.then([&](QWidget* check) {
        rows = verdicts(check);
        // Visibility has to be read while the check is on the screen; after closing, the button
        // would count as hidden.
        cleanUpOffered =
            check->findChild<QPushButton*>(QStringLiteral("cleanUpButton"))->isVisible();
        ModalDriver::accept(check);
    });
    clickThrough("mBtnSysCheck", modals);
    // value gives an empty string where the row is missing, so a short list fails the comparison
    // and not the index.
    EXPECT_TRUE(rows.value(1).contains(text("KeyCheck_Pin_Blocked") + QLatin1Char('|') +
                                       text("KeyCheck_Pin_Blocked_Unblock")));
    EXPECT_TRUE(cleanUpOffered);
}

}  // namespace
