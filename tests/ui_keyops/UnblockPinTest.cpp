// Unblocking a blocked PIN with the officer PIN through the window, the simulated key and
// its PKCS#11 module, checked against the store and an ordinary PKCS#11 client.
#include <QLabel>
#include <QLineEdit>
#include <QProcess>

#include "KeyOpsFixture.h"
#include "token/CMivraTokenItem.h"

namespace {

// Unblocks a PIN through the window's dialog and follows the outcome into the store's two try
// counters, the state line and the button. openOnBlockedDemoKey puts the key into the blocked
// state and waits until the window shows it, since the button depends on that state. The dialog's
// labels are read inside the modal step, before it closes, while the closing message is compared
// with the text message() builds. The last test covers when the button is offered, starting from a
// key without an officer PIN.
constexpr const char* kOfficerPin = "12345678";
// Must differ from TempStore::kPin, or the client check could not tell the new PIN from the old
// one.
constexpr const char* kNewPin = "24681357";

class UnblockPinTest : public KeyOpsFixture {
protected:
    // demo1 alone, its PIN blocked, its officer PIN with `officerTries` tries.
    void openOnBlockedDemoKey(uint8_t officerTries = 6) {
        ukeysim({"demo", "--force"});
        ukeysim({"delete", "demo2"});
        // The user PIN's counter at zero is what blocks it; the officer PIN has its own counter,
        // so it can still be used.
        store.store().modifyKey("demo1", [officerTries](ukeysim::VirtualKey& key) {
            key.remainingTries = 0;
            key.soRemainingTries = officerTries;
        });
        ASSERT_NO_FATAL_FAILURE(openWindow(1));
        WAIT_UNTIL(pinState() == text("PinState_Blocked"));
    }

    static QString labelText(QWidget* dialog, const char* name) {
        return dialog->findChild<QLabel*>(QLatin1String(name))->text();
    }
    QString message(const char* key) const {
        return text("InitPin_Windows_Caption") + QLatin1Char('|') + text(key);
    }
    // The officer's tries of the chosen key as the window's key list has them; -1 without it.
    int officerTriesListed() const {
        const auto item = window->LookupTokenItem(window->selectedSlotID());
        return item ? item->GetTokenInfo()->m_devConfig.soPinAttr.bRemainTries : -1;
    }

    // An ordinary PKCS#11 client's login on the window's key with `pin`.
    bool clientLogsIn(const char* pin) const {
        // Runs pkcs11-tool as a separate process. The slot comes from the window, so a key has to
        // be chosen there.
        QProcess client;
        client.start(QStringLiteral("pkcs11-tool"),
                     {QStringLiteral("--module"), QStringLiteral(PKCS11_MODULE_PATH),
                      QStringLiteral("--slot"), QString::number(window->selectedSlotID()),
                      QStringLiteral("--login"), QStringLiteral("--pin"), QLatin1String(pin),
                      QStringLiteral("--list-objects")});
        // False also covers a tool that did not start, crashed or ran past 30 seconds, so a
        // refused login means something only next to one that succeeds.
        return client.waitForFinished(30000) && client.exitStatus() == QProcess::NormalExit &&
               client.exitCode() == 0;
    }
};

TEST_F(UnblockPinTest, OfficerPinUnblocksAndTheNewPinLogsInThroughAClient) {
    ASSERT_NO_FATAL_FAILURE(openOnBlockedDemoKey());
    ASSERT_TRUE(button("mBtnInit")->isEnabled());
    ModalDriver modals;
    QString keyName;
    QString officerTries;
    modals
        .then([&](QWidget* dialog) {
            keyName = dialog->findChild<QLineEdit*>(QStringLiteral("_keyValue"))->text();
            officerTries = labelText(dialog, "_officerTries");
            submitOfficerPins(dialog, kOfficerPin, kNewPin, kNewPin);
        })
        .then(press);
    clickThrough("mBtnInit", modals);
    EXPECT_TRUE(keyName.contains(QLatin1String("ZD20260000000001"))) << keyName.toStdString();
    EXPECT_EQ(officerTries, text("UnblockPin_Officer_Tries").arg(6));
    EXPECT_EQ(modals.seen().last(), message("UnblockPin_Success"));

    const ukeysim::VirtualKey key = store.store().readKey("demo1");
    // Unblocking restores the full count; the key's own maximum is compared, so no number is fixed
    // here.
    EXPECT_EQ(key.remainingTries, key.maxTries);
    WAIT_UNTIL(pinState() == text("PinState_Tries").arg(key.maxTries));
    EXPECT_FALSE(button("mBtnInit")->isEnabled());
#ifdef UKEY_CLIENT_LOADS_MODULE
    // The two logins belong together: the new PIN has to work and the old one has to have stopped
    // working.
    EXPECT_TRUE(clientLogsIn(kNewPin));
    EXPECT_FALSE(clientLogsIn(ukeysim::testing::TempStore::kPin));
#endif
}

TEST_F(UnblockPinTest, EntriesAreCheckedAndAWrongOfficerPinCountsDownToTheBank) {
    ASSERT_NO_FATAL_FAILURE(openOnBlockedDemoKey(2));
    struct Entry {
        const char* officer;
        const char* newPin;
        const char* confirm;
        QString error;
    };
    const Entry refused[] = {
        {"", kNewPin, kNewPin, text("UnblockPin_Err_Officer_Empty")},
        {kOfficerPin, "123", "123", text("PAD_ERR_PIN_LENGTH").arg(6).arg(16)},
        {kOfficerPin, kNewPin, "13572468", text("PAD_ERR_PIN_MISMATCH")},
        {"87654321", kNewPin, kNewPin, text("UnblockPin_Err_Officer_Wrong").arg(1)},
    };
    ModalDriver modals;
    QStringList errors;
    QString triesAfter;
    modals
        .then([&](QWidget* dialog) {
            for (const Entry& entry : refused) {
                submitOfficerPins(dialog, entry.officer, entry.newPin, entry.confirm);
                errors << labelText(dialog, "_error");
            }
            triesAfter = labelText(dialog, "_officerTries");
            // The last try of the officer PIN blocks it.
            submitOfficerPins(dialog, "87654321", kNewPin, kNewPin);
        })
        .then(press);
    clickThrough("mBtnInit", modals);
    for (size_t i = 0; i < std::size(refused); ++i) {
        EXPECT_EQ(errors.value(static_cast<int>(i)), refused[i].error) << i;
    }
    EXPECT_EQ(triesAfter, text("UnblockPin_Officer_Tries").arg(1));
    EXPECT_EQ(modals.seen().last(), message("UnblockPin_Officer_Blocked"));
    EXPECT_EQ(store.store().readKey("demo1").remainingTries, 0);
    EXPECT_EQ(store.store().readKey("demo1").soRemainingTries, 0);

    // With the officer PIN blocked, the button only says where to go. No key operation starts
    // while the list still has the officer's tries from before the unblock: until the reload
    // the unblock asked for is shown, and Refresh is on again.
    WAIT_UNTIL(button("mBtnInit")->isEnabled() && button("mBtnRefresh")->isEnabled());
    EXPECT_EQ(officerTriesListed(), 0);
    const qsizetype seenBefore = modals.seen().size();
    modals.then(press);
    clickThrough("mBtnInit", modals);
    EXPECT_EQ(modals.seen().mid(seenBefore), QStringList{message("UnblockPin_Officer_Blocked")});
}

TEST_F(UnblockPinTest, OfferedOnlyForABlockedPinOfAKeyWithAnOfficer) {
    createKey({.name = "alpha", .certificates = 1});
    setTries("alpha", 0);
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    WAIT_UNTIL(pinState() == text("PinState_Blocked"));
    // A blocked PIN is not enough, as this key has no officer PIN. Setting one enables the button,
    // and giving the user PIN a try again disables it.
    EXPECT_FALSE(button("mBtnInit")->isEnabled());
    ukeysim({"set", "alpha", "--so-pin", kOfficerPin});
    WAIT_UNTIL(button("mBtnInit")->isEnabled());
    ukeysim({"set", "alpha", "--tries", "1"});
    WAIT_UNTIL(!button("mBtnInit")->isEnabled());
}

}  // namespace
