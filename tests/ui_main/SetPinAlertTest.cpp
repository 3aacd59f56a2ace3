// The alert that asks for a first PIN: one at a time, never inside another modal window, and
// only about the key the key box shows.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "contract/XOVLocalized.h"

namespace {

class SetPinAlertTest : public MainWindowFixture {
protected:
    static QString text(const char* key) {
        return XOVLocalized::localizedStringForKey(QLatin1String(key), QStringLiteral("1033"));
    }

    // The set-PIN alerts on the screen.
    static int visibleAlerts() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible() ? 1 : 0;
        }
        return count;
    }

    static void cancelAlert(QWidget* alert) { ModalDriver::clickText(alert, text("Cancel")); }
};

TEST_F(SetPinAlertTest, KeyShownAgainKeepsTheOneAlertThatNamesIt) {
    createKey({.name = "alpha", .pinNeverSet = true});
    plug("alpha");
    ModalDriver modals;
    QString alertText;
    QString alertTitle;
    modals.then([&](QWidget* alert) {
        alertText = ModalDriver::textOf(alert);
        alertTitle = alert->windowTitle();
        // Every label change shows the key again, still without a PIN.
        for (int i = 0; i < 4; ++i) {
            const std::string label = "L" + std::to_string(i);
            ukeysim({"set", "alpha", "--label", label});
            WAIT_UNTIL(keyBox()->currentText().contains(QString::fromStdString(label)));
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(visibleAlerts(), 1) << label;
        }
        cancelAlert(alert);
    });
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    ASSERT_TRUE(modals.waitForAll());
    QTest::qWait(100);
    EXPECT_EQ(modals.seen().size(), 1);
    EXPECT_TRUE(alertText.contains(QStringLiteral("SNalpha"))) << alertText.toStdString();
    EXPECT_TRUE(alertText.contains(QStringLiteral("Label alpha"))) << alertText.toStdString();
    EXPECT_EQ(alertTitle, text("STR_ID_SETPIN"));
}

TEST_F(SetPinAlertTest, AlertWaitsUntilNoOtherModalWindowIsOpen) {
    createKey({.name = "alpha", .pinNeverSet = true});
    plug("alpha");
    ModalDriver modals;
    modals.then(cancelAlert);
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    ASSERT_TRUE(modals.waitForAll());

    // Another window's modal session, as a PIN pad or a warning of another key has; the
    // driver closes it after its step.
    QDialog other(window.get());
    other.setWindowModality(Qt::ApplicationModal);
    QString seenOver;
    modals
        .then([&](QWidget*) {
            // Plugged again, the key is asked about again.
            pull("alpha");
            WAIT_UNTIL(keyBox()->count() == 0);
            plug("alpha");
            WAIT_UNTIL(button("mBtnRefresh")->isEnabled() && keyBox()->count() == 1);
            QTest::qWait(100);
            EXPECT_EQ(visibleAlerts(), 0);
        })
        .then([&](QWidget* alert) {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget != alert && widget->isVisible() && widget->isModal()) {
                    seenOver = widget->metaObject()->className();
                }
            }
            cancelAlert(alert);
        });
    other.show();
    ASSERT_TRUE(modals.waitForAll());
    EXPECT_TRUE(seenOver.isEmpty()) << seenOver.toStdString();
}

TEST_F(SetPinAlertTest, PulledKeyTakesItsAlertAlongAndTheNextKeyGetsItsOwn) {
    createKey({.name = "alpha", .pinNeverSet = true});
    createKey({.name = "beta", .pinNeverSet = true});
    plug("alpha");
    QString second;
    ModalDriver modals;
    modals
        .then([&](QWidget* alert) {
            EXPECT_TRUE(ModalDriver::textOf(alert).contains(QStringLiteral("SNalpha")));
            pull("alpha");
            plug("beta");
            // The alert of the key that left closes by itself, and is deleted.
            const QPointer<QWidget> closing(alert);
            WAIT_UNTIL(!closing || !closing->isVisible());
        })
        .then([&](QWidget* alert) {
            second = ModalDriver::textOf(alert);
            cancelAlert(alert);
        });
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    ASSERT_TRUE(modals.waitForAll());
    EXPECT_TRUE(second.contains(QStringLiteral("SNbeta"))) << second.toStdString();
}

}  // namespace
