// PIN verification, setting and change on simulated keys through the window and the PIN pad.
#include <QLabel>
#include <QStyle>

#include "KeyOpsFixture.h"

namespace {

// Each test prepares a key in the temporary store, opens the window on it and queues one handler
// per expected modal window in a ModalDriver before the click that brings them up. Results are
// checked on both sides: in the texts the window shows and in what the store holds for the key.
class PinOperationsTest : public KeyOpsFixture {
protected:
    // One plugged key "alpha" (PIN 123456) with `triesLeft` tries, the window open on it.
    void openOnKey(uint8_t triesLeft = 6, bool pinNeverSet = false) {
        createKey({.name = "alpha", .certificates = 1, .pinNeverSet = pinNeverSet});
        // The tries are set before the key is plugged, so the window's first display already has
        // them; with 0 it opens on a blocked key.
        setTries("alpha", triesLeft);
        plug("alpha");
        ASSERT_NO_FATAL_FAILURE(openWindow(1));
    }

    // The expected text of a message box is its caption, a bar and its body, here with `n` filled
    // in as the tries left.
    QString remainTimes(int n) const {
        return text("PAD_USE_TYPE_CHECKPIN") + QLatin1Char('|') + text("PinRemainTimes").arg(n);
    }
};

TEST_F(PinOperationsTest, WrongPinCountsDownAndTheRightOneRestoresTheTries) {
    ASSERT_NO_FATAL_FAILURE(openOnKey(3));
    ModalDriver modals;
    QString message;
    modals.then(typePins("654321")).then([&](QWidget* box) { message = ModalDriver::textOf(box); });
    clickThrough("mBtnVerifyPin", modals);
    EXPECT_EQ(modals.seen().last(), remainTimes(2));
    // Three tries less the wrong entry leave 2, in the message and in the store alike.
    EXPECT_EQ(tries("alpha"), 2);
    // The refresh brings the new count to the window.
    WAIT_UNTIL(pinState() == text("PinState_Tries").arg(2));

    // The same driver is used again and its list of seen texts goes on growing, so last() is the
    // message of this second round.
    modals.then(typePins(ukeysim::testing::TempStore::kPin)).then(press);
    clickThrough("mBtnVerifyPin", modals);
    EXPECT_EQ(modals.seen().last(),
              joined("STR_ID_VERIFYPIN", "STR_ID_VERIFYPIN", "STR_ID_SUCCESS", " "));
    // The right PIN brings back the full 6, not the 3 the test started from.
    EXPECT_EQ(tries("alpha"), 6);
    WAIT_UNTIL(pinState() == text("PinState_Tries").arg(6));
}

TEST_F(PinOperationsTest, BlockedKeyShowsTheNoticeWithoutThePadButSetPinStillOpensIt) {
    ASSERT_NO_FATAL_FAILURE(openOnKey(0));
    EXPECT_EQ(pinState(), text("PinState_Blocked"));
    for (const char* name : {"mBtnVerifyPin", "mBtnChangePin"}) {
        // A new driver for each button keeps the count below to the windows of that button alone.
        ModalDriver modals;
        modals.then(press);
        clickThrough(name, modals);
        // One window means that no pad followed the notice. It is an ASSERT because first() on the
        // next line needs a list that is not empty.
        ASSERT_EQ(modals.seen().size(), 1) << name;
        EXPECT_TRUE(modals.seen().first().endsWith(text("PinBlocked"))) << name;
    }

    ModalDriver modals;
    QString padTitle;
    modals
        .then(press)  // the set-PIN alert
        .then([&](QWidget* pad) {
            padTitle = pad->windowTitle();
            cancel(pad);
        })
        .then(press);
    // Called directly, since on a blocked key the change button shows just the notice, as the loop
    // above checks.
    window->setPin();
    ASSERT_TRUE(modals.waitForAll());
    // The title is filled in by the second handler alone, so text here shows that the alert was
    // followed by another window.
    EXPECT_FALSE(padTitle.isEmpty());
    EXPECT_EQ(modals.seen().last(), joined("STR_ID_SETPIN", "STR_ID_SETPIN", "STR_ID_CANCEL", " "));
}

TEST_F(PinOperationsTest, PinSetOnANewKeySwitchesToChangeAndTheNewPinVerifies) {
    // The driver has to be ready before the window opens, because the request to set a PIN comes
    // with the first display and not from a click.
    ModalDriver modals;
    // The display of a key without a PIN asks for one by itself.
    modals.then(press).then(typePins(nullptr, "24681357")).then(press);
    ASSERT_NO_FATAL_FAILURE(openOnKey(6, true));
    ASSERT_TRUE(modals.waitForAll());
    EXPECT_EQ(modals.seen().last(),
              joined("STR_ID_SETPIN", "STR_ID_SETPIN", "STR_ID_SUCCESS", " "));
    EXPECT_EQ(button("mBtnChangePin")->text(), text("STR_ID_CHANGEPIN"));
    // The store must agree with the success message: the key no longer counts as one without a
    // PIN.
    EXPECT_FALSE(store.store().readKey("alpha").pinNeverSet);

    // The reload after the set PIN has to be shown before the next operation is clicked.
    WAIT_UNTIL(pinState() == text("PinState_Tries").arg(6));
    modals.then(typePins("24681357")).then(press);
    clickThrough("mBtnVerifyPin", modals);
    EXPECT_EQ(modals.seen().last(),
              joined("STR_ID_VERIFYPIN", "STR_ID_VERIFYPIN", "STR_ID_SUCCESS", " "));
}

TEST_F(PinOperationsTest, ChangedPinIsTheOneThatVerifies) {
    ASSERT_NO_FATAL_FAILURE(openOnKey());
    ModalDriver modals;
    modals.then(typePins(ukeysim::testing::TempStore::kPin, "11223344")).then(press);
    clickThrough("mBtnChangePin", modals);
    // The change messages join their texts without a blank.
    EXPECT_EQ(modals.seen().last(),
              joined("STR_ID_CHANGEPIN", "STR_ID_CHANGEPIN", "STR_ID_SUCCESS", ""));
    // The key in the store is asked directly, so the check does not rest on the success message of
    // the window.
    EXPECT_EQ(store.store().readKey("alpha").verifyPin("11223344").status,
              ukeysim::PinResult::Status::Ok);
}

TEST_F(PinOperationsTest, CancelledPadWritesNothingAndShowsWhatEachOperationSays) {
    // Four tries tell the outcomes apart: a wrong PIN would leave 3 and a right one 6, while a
    // cancelled pad must leave 4.
    ASSERT_NO_FATAL_FAILURE(openOnKey(4));
    struct Case {
        const char* button;
        int expectedWindows;  // the pad, plus a message where the operation shows one
    };
    for (const Case& c : {Case{"mBtnVerifyPin", 1}, Case{"mBtnChangePin", 1}}) {
        ModalDriver modals;
        modals.then(cancel);
        clickThrough(c.button, modals);
        // Gives a message that should not come the time to appear; a count taken at once would
        // miss it.
        QTest::qWait(100);
        EXPECT_EQ(modals.seen().size(), c.expectedWindows) << c.button;
        EXPECT_EQ(tries("alpha"), 4) << c.button;
    }
}

TEST_F(PinOperationsTest, CancelledSetPinAlertOpensNothing) {
    ASSERT_NO_FATAL_FAILURE(openOnKey());
    ModalDriver modals;
    modals.then([](QWidget* alert) { ModalDriver::clickText(alert, QStringLiteral("Cancel")); });
    window->setPin();
    ASSERT_TRUE(modals.waitForAll());
    QTest::qWait(100);
    // The alert is the one window seen; a pad opened after the cancel would make it 2.
    EXPECT_EQ(modals.seen().size(), 1);
}

TEST_F(PinOperationsTest, MustChangeIsNotedOnThePadAndLeavesTheStateLineWhenCleared) {
    createKey({.name = "alpha"});
    // Done before the key is plugged, so the first display already carries the note. The |= leaves
    // the other token flags as they are.
    store.store().modifyKey("alpha", [](ukeysim::VirtualKey& key) {
        key.tokenFlags |= ukeysim::VirtualKey::kFlagUserPinToBeChanged;
    });
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    EXPECT_EQ(pinState(), text("PinState_TriesMustChange").arg(6));
    ModalDriver modals;
    bool notedOnPad = false;
    modals
        .then([&](QWidget* pad) {
            // Looked up while the pad is open, as the label belongs to it; the result is kept for
            // the check after the click.
            notedOnPad = pad->findChild<QLabel*>(QStringLiteral("labelMustChange")) != nullptr;
            // The key drops the flag once it has checked the PIN.
            store.store().modifyKey("alpha", [](ukeysim::VirtualKey& key) {
                key.tokenFlags &= ~ukeysim::VirtualKey::kFlagUserPinToBeChanged;
            });
            // The PIN is entered after the flag is cleared in the store, so the reload that
            // follows the verification finds the key without it.
            typePins(ukeysim::testing::TempStore::kPin)(pad);
        })
        .then(press);
    clickThrough("mBtnVerifyPin", modals);
    EXPECT_TRUE(notedOnPad);
    WAIT_UNTIL(pinState() == text("PinState_Tries").arg(6));
}

TEST_F(PinOperationsTest, KeyPulledWhileThePadIsOpenEndsTheOperationAndSaysSo) {
    struct Case {
        const char* button;
        const char* title;
        const char* newPin;
    };
    const Case cases[] = {
        {"mBtnVerifyPin", "STR_ID_VERIFYPIN", nullptr},
        {"mBtnChangePin", "STR_ID_CHANGEPIN", "13572468"},
    };
    // Opened once for both cases; each pass has to leave the key plugged again for the next.
    ASSERT_NO_FATAL_FAILURE(openOnKey());
    for (const Case& c : cases) {
        ModalDriver modals;
        modals
            .then([this, &c](QWidget* pad) {
                // The pull comes before the entry, so the PIN is submitted for a key that has
                // already left.
                pull("alpha");
                typePins(ukeysim::testing::TempStore::kPin, c.newPin)(pad);
            })
            .then(press);
        clickThrough(c.button, modals);
        EXPECT_EQ(modals.seen().last(), keyLeftMessage(c.title, "alpha")) << c.button;
        WAIT_UNTIL(keyBox()->count() == 0);
        // Nothing reached the pulled key.
        EXPECT_EQ(tries("alpha"), 6);
        ukeysim::VirtualKey key = store.store().readKey("alpha");
        // For the change this also shows that 13572468 was not written: the old PIN still
        // verifies.
        EXPECT_EQ(key.verifyPin(ukeysim::testing::TempStore::kPin).status,
                  ukeysim::PinResult::Status::Ok);
        plug("alpha");
        WAIT_UNTIL(keyBox()->count() == 1);
    }
}

TEST_F(PinOperationsTest, PinStateLineFollowsTheChosenKeyInBothLanguages) {
    createKey({.name = "alpha"});
    createKey({.name = "beta"});
    // Just beta is changed, so the state line reads 1 for beta and 6 for alpha and tells which key
    // it follows.
    setTries("beta", 1);
    plug("alpha");
    plug("beta");
    ASSERT_NO_FATAL_FAILURE(openWindow(2));
    choose(keyBox(), keyIndex("beta"));
    EXPECT_EQ(pinState(), text("PinState_Tries").arg(1));
    // The style's own text colour is the reference: the label must differ from it at 1 try and
    // match it again at 6.
    const QColor normal = window->style()->standardPalette().color(QPalette::WindowText);
    EXPECT_NE(child<QLabel>("pinStateLabel")->palette().color(QPalette::WindowText), normal);
    choose(child<QComboBox>("cboxLanguage"), 0);  // 简体中文
    EXPECT_EQ(pinState(), text("PinState_Tries", QStringLiteral("2052")).arg(1));
    choose(keyBox(), keyIndex("alpha"));
    EXPECT_EQ(pinState(), text("PinState_Tries", QStringLiteral("2052")).arg(6));
    EXPECT_EQ(child<QLabel>("pinStateLabel")->palette().color(QPalette::WindowText), normal);
}

}  // namespace
