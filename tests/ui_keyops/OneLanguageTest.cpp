// The PIN pad and the operation messages speak the window's language from the first request,
// whatever pad language the key stores.
#include <QMessageBox>
#include <QTabWidget>

#include "KeyOpsFixture.h"

namespace {

// Checks what the user reads around a PIN request: first the language of the pad and the message,
// then the reason given when the operation fails. OneLanguageTest opens a new window per case,
// with the key storing a different language from the window's. ReasonsTest keeps one window open
// and answers the pad with a wrong PIN or a cancel. Both go through a table of cases and queue one
// step per expected dialog before clicking the button, then compare the texts the steps copied or
// the driver recorded.
class OneLanguageTest : public KeyOpsFixture {};

TEST_F(OneLanguageTest, KeyModelPinRequestsAndTheirMessagesSpeakTheWindowsLanguage) {
    struct Case {
        const char* window;
        const char* stored;  // the key's pad language
        const char* button;
        const char* purpose;  // text key of the pad's note on what the PIN is for
    };
    // Window and key disagree in each row, and each button is tried both ways round: under a 1033
    // window, a pad that followed the stored 2052 would fail the title check.
    const Case cases[] = {
        {"1033", "2052", "mBtnDeleteCert", "PAD_PURPOSE_DELETE_CERT"},
        {"2052", "1033", "mBtnDeleteCert", "PAD_PURPOSE_DELETE_CERT"},
        {"1033", "2052", "mBtnClearKeyInfo", "PAD_PURPOSE_CLEAR_KEY"},
        {"2052", "1033", "mBtnClearKeyInfo", "PAD_PURPOSE_CLEAR_KEY"},
    };
    for (const Case& c : cases) {
        const QString lang = QLatin1String(c.window);
        // The demo keys are made again for each case, because the case before entered the right
        // PIN and so changed the key.
        ukeysim({"demo", "--force"});
        ukeysim({"delete", "demo2"});
        ukeysim({"set", "demo1", "--language", c.stored});
        // Set before the window opens, so that the first PIN request is already in this language.
        XOVLocalized::SetValue(lang, QStringLiteral("langId"), true);
        ASSERT_NO_FATAL_FAILURE(openWindow(1));
        child<QTabWidget>("tabView")->setCurrentWidget(child<QWidget>("TABLE_CERT"));
        certTable()->selectRow(0);

        QString padTitle;
        QString padOk;
        QString padKey;
        QString padPurpose;
        QStringList messageButtons;
        ModalDriver modals;
        // Steps meet dialogs in the order they were queued. Deletion shows a warning before the
        // pad, clearing does not, so an extra step there would be spent on the pad.
        if (QLatin1String(c.button) == QLatin1String("mBtnDeleteCert")) {
            modals.then([](QWidget* warning) { ModalDriver::click(warning, "_done"); });
        }
        modals
            .then([&](QWidget* pad) {
                padTitle = pad->windowTitle();
                padKey = pad->findChild<QLabel*>(QStringLiteral("labelKey"))->text();
                padPurpose = pad->findChild<QLabel*>(QStringLiteral("labelPurpose"))->text();
                // This text stays if no button matches. Otherwise the loop leaves the text of the
                // last button that is the default or reads OK in the window's language.
                padOk = ModalDriver::textOf(pad);
                for (QPushButton* b : pad->findChildren<QPushButton*>()) {
                    padOk = b->isDefault() || b->text() == text("OK", lang) ? b->text() : padOk;
                }
                // typePins returns a step, called here at once. It comes last because entering the
                // PIN ends the pad whose labels were just read.
                typePins(ukeysim::testing::TempStore::kPin)(pad);
            })
            .then([&](QWidget* message) {
                // The cast relies on the second dialog being a QMessageBox; its button texts are
                // copied before press closes it.
                for (QAbstractButton* b : static_cast<QMessageBox*>(message)->buttons()) {
                    messageButtons << b->text();
                }
                press(message);
            });
        clickThrough(c.button, modals);
        EXPECT_EQ(padTitle, text("STR_ID_VERIFYPIN", lang)) << c.button << " " << c.window;
        EXPECT_EQ(padOk, text("OK", lang)) << c.button << " " << c.window;
        // The pad names the key and says what the PIN is for.
        EXPECT_EQ(padKey, text("KeyName", lang)
                              .arg(QStringLiteral("测试UKey"), QStringLiteral("ZD20260000000001")));
        EXPECT_EQ(padPurpose, text(c.purpose, lang));
        // Comparing whole lists also fails on a second button.
        EXPECT_EQ(messageButtons, QStringList{text("OK", lang)}) << c.button << " " << c.window;
        closeWindow();
    }
}

}  // namespace

namespace {

class ReasonsTest : public KeyOpsFixture {};

// Each outcome says why: the wrong PIN with the tries left, or that the user cancelled.
TEST_F(ReasonsTest, WrongPinAndCancelledPadSayWhy) {
    ukeysim({"demo", "--force"});
    ukeysim({"delete", "demo2"});
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    child<QTabWidget>("tabView")->setCurrentWidget(child<QWidget>("TABLE_CERT"));
    // One wrong entry takes the six tries to five. This holds for both wrong-PIN cases because the
    // loop restores the count in between.
    const QString wrongPin =
        text("PAD_USE_TYPE_CHECKPIN") + QLatin1Char('|') + text("PinRemainTimes").arg(5);
    struct Case {
        const char* button;
        bool warning;  // a warning comes before the pad
        ModalDriver::Step pad;
        QString expected;
    };
    const Case cases[] = {
        {"mBtnDeleteCert", true, typePins("999999"), wrongPin},
        {"mBtnDeleteCert", true, cancel,
         joined("STR_ID_C_DELCERT", "STR_ID_C_DELCERT", "STR_ID_CANCEL", "")},
        {"mBtnChangePin", false, typePins("999999", "24681357"), wrongPin},
    };
    for (const Case& c : cases) {
        // Deletion needs a chosen certificate, so the row is selected anew for each case.
        certTable()->selectRow(0);
        ModalDriver modals;
        if (c.warning) {
            modals.then([](QWidget* warning) { ModalDriver::click(warning, "_done"); });
        }
        modals.then(c.pad).then(press);
        clickThrough(c.button, modals);
        EXPECT_EQ(modals.seen().last(), c.expected) << c.button;
        // Without this the second wrong PIN would leave 4 tries, not the expected 5. The wait lets
        // the window catch up before the next click.
        ukeysim({"set", "demo1", "--tries", "6"});
        WAIT_UNTIL(pinState() == text("PinState_Tries").arg(6));
    }
}

}  // namespace
