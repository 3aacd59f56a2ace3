// Keyboard paths through the window and its dialogs that must never delete or quit by
// accident: the delete warning's default button, and where the focus goes after a flow.
#include <QMessageBox>
#include <QTabWidget>

#include "EnabledRecorder.h"
#include "KeyOpsFixture.h"

namespace {

class KeyboardPathsTest : public KeyOpsFixture {
protected:
    void openOnDemoKey() {
        ukeysim({"demo", "--force"});
        ukeysim({"delete", "demo2"});
        ASSERT_NO_FATAL_FAILURE(openWindow(1));
        ASSERT_EQ(certTable()->model()->rowCount(), 2);
        // The user's focus moves only in the active window.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        certTable()->selectRow(0);
    }
    QWidget* focused() const { return window->focusWidget(); }
    static void key(QWidget* modal, Qt::Key key) {
        QWidget* target = modal->focusWidget() != nullptr ? modal->focusWidget() : modal;
        QTest::keyClick(target, key);
    }
};

TEST_F(KeyboardPathsTest, DeleteWarningDefaultsToCancelEveryTime) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    const int rows = certTable()->model()->rowCount();
    ModalDriver modals;
    QString secondFocus;
    bool cancelDefault = false;
    QString certificateText;
    modals.then([](QWidget* warning) { ModalDriver::click(warning, "_done"); })
        .then([](QWidget* pad) { key(pad, Qt::Key_Escape); })
        .then(press);  // the message that says why nothing was deleted
    clickThrough("mBtnDeleteCert", modals);
    modals.then([&](QWidget* warning) {
        auto* cancelButton = warning->findChild<QPushButton*>(QStringLiteral("_cancel"));
        secondFocus =
            warning->focusWidget() != nullptr ? warning->focusWidget()->objectName() : QString();
        cancelDefault = cancelButton->isDefault();
        certificateText = warning->findChild<QLabel*>(QStringLiteral("_certificate"))->text();
        // Enter stops here: no PIN pad follows.
        key(warning, Qt::Key_Return);
    });
    clickThrough("mBtnDeleteCert", modals);
    QTest::qWait(100);
    EXPECT_EQ(modals.seen().size(), 4);
    EXPECT_EQ(secondFocus, QStringLiteral("_cancel"));
    EXPECT_TRUE(cancelDefault);
    // The warning names the key and the certificate.
    EXPECT_TRUE(certificateText.contains(QStringLiteral("ZD20260000000001")));
    EXPECT_TRUE(certificateText.contains(text("CertSubject") + QStringLiteral(": ") +
                                         certTable()->model()->index(0, 0).data().toString()))
        << certificateText.toStdString();
    EXPECT_EQ(certTable()->model()->rowCount(), rows);
}

TEST_F(KeyboardPathsTest, FocusComesBackAfterAReloadAndADeletionNeverToExit) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    QWidget* refresh = button("mBtnRefresh");
    refresh->setFocus(Qt::TabFocusReason);
    {
        const EnabledRecorder reload("mBtnRefresh");
        QTest::keyClick(refresh, Qt::Key_Space);
        WAIT_UNTIL(reload.sawDisabledThenEnabled());
    }
    // A reload the watcher asked for may still be under way.
    WAIT_UNTIL(focused() == refresh);
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    WAIT_UNTIL(refresh->isEnabled() && keyBox()->count() == 1);

    // A deletion: its button is disabled with the certificate gone; the certificate table or
    // the key box takes the focus.
    certTable()->selectRow(0);
    QWidget* deleteButton = button("mBtnDeleteCert");
    deleteButton->setFocus(Qt::TabFocusReason);
    ModalDriver modals;
    modals.then([](QWidget* warning) { ModalDriver::click(warning, "_done"); })
        .then(typePins(ukeysim::testing::TempStore::kPin))
        .then(press);
    QTest::keyClick(deleteButton, Qt::Key_Space);
    ASSERT_TRUE(modals.waitForAll());
    WAIT_UNTIL(certTable()->model()->rowCount() == 1 && refresh->isEnabled());
    QTest::qWait(500);
    EXPECT_NE(focused(), button("mBtnLogoutSys"));
    EXPECT_TRUE(focused() == certTable() || focused() == keyBox())
        << (focused() != nullptr ? focused()->objectName().toStdString() : "none");
    QTest::keyClick(focused(), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(window->isVisible());
}

// Ctrl+Tab hides the page with the focused button; Qt tabs on from it by itself, which must
// not land on Exit for the next Space to quit.
TEST_F(KeyboardPathsTest, SwitchingPagesByKeyboardLeavesTheFocusOnThePage) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabView"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(0);
    QWidget* verify = button("mBtnVerifyPin");
    verify->setFocus(Qt::TabFocusReason);
    QTest::keyClick(verify, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(tabs->currentWidget()->objectName(), QStringLiteral("TABLE_CERT"));
    EXPECT_EQ(focused(), certTable())
        << (focused() != nullptr ? focused()->objectName().toStdString() : "none");
    // And the user's own Tab goes on from there.
    QTest::keyClick(certTable(), Qt::Key_Tab);
    EXPECT_EQ(focused(), button("mBtnViewCert"))
        << (focused() != nullptr ? focused()->objectName().toStdString() : "none");
}

TEST_F(KeyboardPathsTest, ALoneCertificateIsChosenByAnyMoveKeyAndSaysWhyItStays) {
    createKey({.name = "alpha", .certificates = 1});
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->findChild<QTabWidget*>(QStringLiteral("tabView"))->setCurrentIndex(1);
    certTable()->setFocus(Qt::TabFocusReason);
    for (const Qt::Key move : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End}) {
        certTable()->clearSelection();
        QTest::keyClick(certTable(), move);
        WAIT_UNTIL(button("mBtnViewCert")->isEnabled());
        EXPECT_EQ(certTable()->selectionModel()->selectedRows().size(), 1) << move;
    }
    EXPECT_FALSE(button("mBtnDeleteCert")->isEnabled());
    EXPECT_EQ(button("mBtnDeleteCert")->toolTip(), text("Delete_Last_Cert"));
}

}  // namespace
