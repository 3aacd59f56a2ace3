// While an operation's dialog is open, no operation starts again, whatever sends the click: an
// accessibility tool's press action reaches a button past the modal session's input block.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QItemSelectionModel>

#include "KeyOperationFixture.h"
#include "ModalDriver.h"

namespace {

// Every button of the window that starts something.
const char* const kOperationButtons[] = {
    "mBtnVerifyPin",   "mBtnChangePin",    "mBtnViewCert", "mBtnDeleteCert", "mBtnChangeLabel",
    "mBtnViewKeyInfo", "mBtnClearKeyInfo", "mBtnInit",     "mBtnSysCheck",   "mBtnSystemInfo",
    "mBtnWebLogin",    "mBtnRefresh",      "mBtnRepair",   "mBtnLogoutSys",
};

// The operations whose first window is a dialog of the tool or of the PIN pad, with the
// windows that follow when it is dismissed.
struct First {
    const char* button;
    int followers;
};
const First kFirstButtons[] = {
    {"mBtnViewKeyInfo", 0}, {"mBtnChangeLabel", 0}, {"mBtnVerifyPin", 0},    {"mBtnChangePin", 0},
    {"mBtnDeleteCert", 0},  {"mBtnViewCert", 0},    {"mBtnClearKeyInfo", 1}, {"mBtnSysCheck", 0},
};

void pressAsAccessibilityToolDoes(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
}

// Longer than the press's animated click.
constexpr int kPressDelayMs = 250;

class ReenteredOperationTest : public KeyOperationFixture {};

}  // namespace

TEST_F(ReenteredOperationTest, NoOperationStartsWhileAnOperationsDialogIsOpen) {
    showKey({.name = "alpha", .certificates = 2, .keyPairsWithoutCert = 1});
    for (const auto& [first, followers] : kFirstButtons) {
        SCOPED_TRACE(first);
        // A reload the last operation asked for ends first; it empties the table's choice.
        WAIT_UNTIL(button("mBtnRefresh")->isEnabled());
        certTable()->selectionModel()->select(
            certTable()->model()->index(0, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        WAIT_UNTIL(button(first)->isEnabled());
        {
            ModalDriver modals;
            modals.then([&](QWidget* dialog) {
                for (const char* again : kOperationButtons) {
                    pressAsAccessibilityToolDoes(button(again));
                }
                // A press clicks the button a moment later, as a click the user sees.
                QTest::qWait(kPressDelayMs);
                EXPECT_EQ(QApplication::activeModalWidget(), dialog);
                EXPECT_TRUE(window->isVisible());
                ModalDriver::dismiss(dialog);
            });
            for (int i = 0; i < followers; ++i) {
                modals.then(ModalDriver::dismiss);
            }
            QTest::mouseClick(button(first), Qt::LeftButton);
            ASSERT_TRUE(modals.waitForAll());
        }
        // The controllers of the dialog that ran are still whole: it opens again.
        WAIT_UNTIL(button("mBtnRefresh")->isEnabled() && button(first)->isEnabled());
        ModalDriver again;
        for (int i = 0; i <= followers; ++i) {
            again.then(ModalDriver::dismiss);
        }
        QTest::mouseClick(button(first), Qt::LeftButton);
        ASSERT_TRUE(again.waitForAll());
    }
}
