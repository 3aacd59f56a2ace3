// The window on a smart card through pcscd and OpenSC (the virtual OpenPGP card of
// tests/card_fixture), object by object against pkcs11-tool on the same card: the card's
// certificates, viewing and saving one, the user PIN verified, counted down and changed on
// the real PIN pad, and what the card refuses said as such.
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "EnabledRecorder.h"
#include "KeyOpsFixture.h"
#include "OpenScThroughWrapper.h"
#include "VirtualCard.h"

namespace {

class OpenScCardWindowTest : public KeyOpsFixture {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(VirtualCard::shared().startService());
        OpenScThroughWrapper::use();
    }
    static void TearDownTestSuite() {
        VirtualCard::shared().stopService();
        EXPECT_EQ(OpenScThroughWrapper::refusals(), 0u)
            << "see the wrapper's lines on standard error";
    }
    void SetUp() override { ASSERT_TRUE(VirtualCard::shared().insert()); }

    // The card offers two tokens: one for its user PIN, which holds the authentication and
    // decryption keys, and one for the same PIN as the signature key asks it.
    void openOnUserPinToken() {
        ASSERT_NO_FATAL_FAILURE(openWindow(2));
        const int index = keyBox()->findText(QStringLiteral("(User PIN)"), Qt::MatchContains);
        ASSERT_GE(index, 0) << keyBox()->itemText(0).toStdString();
        choose(keyBox(), index);
        WAIT_UNTIL(certTable()->model()->rowCount() == 2)
            << certTable()->model()->rowCount() << " rows, " << keyBox()->count() << " keys";
    }
    int rowOf(const char* subject) const {
        const QAbstractItemModel* model = certTable()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString().contains(QLatin1String(subject))) {
                return row;
            }
        }
        return -1;
    }
    static std::string clientSubject(const char* commonName) {
        return std::string("subject:    DN: CN=") + commonName + ", O=Virtual Card";
    }
    void verifyWith(const char* pin, ModalDriver& modals) {
        modals.then(typePins(pin)).then(press);
        clickThrough("mBtnVerifyPin", modals);
    }
};

TEST_F(OpenScCardWindowTest, ListsTheCardsCertificatesAsAClientSeesThem) {
    ASSERT_NO_FATAL_FAILURE(openOnUserPinToken());
    const std::string objects = VirtualCard::clientObjects(VirtualCard::kUserPin);
    for (const char* subject : {VirtualCard::kHolder, VirtualCard::kDecryption}) {
        EXPECT_GE(rowOf(subject), 0) << subject;
        EXPECT_NE(objects.find(clientSubject(subject)), std::string::npos) << objects;
    }
    EXPECT_EQ(pinState(), text("PinState_Set"));
    // Refresh reads the card anew without finalising OpenSC under its wait for slot events,
    // which unloads PC/SC's library while the waiting thread is still in it.
    WAIT_UNTIL(button("mBtnRefresh")->isEnabled());
    const EnabledRecorder refresh("mBtnRefresh");
    QTest::mouseClick(button("mBtnRefresh"), Qt::LeftButton);
    WAIT_UNTIL(refresh.sawDisabledThenEnabled());
    WAIT_UNTIL(certTable()->model()->rowCount() == 2);
    EXPECT_FALSE(OpenScThroughWrapper::finalised());
}

TEST_F(OpenScCardWindowTest, SavesTheCertificateTheCardHolds) {
    ASSERT_NO_FATAL_FAILURE(openOnUserPinToken());
    certTable()->selectRow(rowOf(VirtualCard::kHolder));
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("holder.pem"));
    ModalDriver modals;
    modals.then([](QWidget* viewer) { ModalDriver::click(viewer, "saveButton"); })
        .then([&](QWidget* chooser) {
            auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(saved);
            QTest::keyClick(name, Qt::Key_Return);
        });
    QTest::mouseClick(button("mBtnViewCert"), Qt::LeftButton);
    ASSERT_TRUE(modals.waitForAll());
    const std::string read = dir.filePath(QStringLiteral("card.der")).toStdString();
    ASSERT_EQ(VirtualCard::client(
                  {"--read-object", "--type", "cert", "--id", "03", "--output-file", read})
                  .status,
              0);
    const ToolRun converted =
        ToolRun::run({"openssl", "x509", "-in", saved.toStdString(), "-outform", "der"});
    QFile card(QString::fromStdString(read));
    ASSERT_TRUE(card.open(QIODevice::ReadOnly));
    EXPECT_EQ(converted.output, card.readAll().toStdString());
}

TEST_F(OpenScCardWindowTest, VerifiesThePinOnTheCard) {
    ASSERT_NO_FATAL_FAILURE(openOnUserPinToken());
    ModalDriver modals;
    verifyWith(VirtualCard::kUserPin, modals);
    ASSERT_EQ(modals.seen().size(), 2) << modals.seen().join(QLatin1Char('/')).toStdString();
    EXPECT_EQ(modals.seen().last(),
              joined("STR_ID_VERIFYPIN", "STR_ID_VERIFYPIN", "STR_ID_SUCCESS", ""));
    // Once the reload the check asked for has read the card anew.
    WAIT_UNTIL(pinState() == text("PinState_Set"));
}

// The card counts down from 3; OpenSC reports the last try and the lock, not the first
// wrong PIN.
TEST_F(OpenScCardWindowTest, WrongPinsCountDownAsTheCardReportsThem) {
    ASSERT_NO_FATAL_FAILURE(openOnUserPinToken());
    struct Step {
        QString message;
        const char* state;
        const char* clientFlag;  // in pkcs11-tool's token flags, or null for neither
    };
    // The card's officer (admin) PIN is still good.
    const QString blocked =
        text("STR_ID_VERIFYPIN") + QLatin1Char('|') + text("PinBlocked_Unblock_Std");
    const Step steps[] = {
        {text("PAD_USE_TYPE_CHECKPIN") + QLatin1Char('|') + text("PinWrong"), "PinState_Set",
         nullptr},
        {text("PAD_USE_TYPE_CHECKPIN") + QLatin1Char('|') + text("PinRemainTimes_Last"),
         "PinState_LastTry", "final user PIN try"},
        {blocked, "PinState_Blocked", "user PIN locked"}};
    for (const Step& step : steps) {
        ModalDriver modals;
        verifyWith("000000", modals);
        EXPECT_EQ(modals.seen().last(), step.message);
        WAIT_UNTIL(pinState() == text(step.state));
        const std::string flags = VirtualCard::clientTokenFlags();
        if (step.clientFlag != nullptr) {
            EXPECT_NE(flags.find(step.clientFlag), std::string::npos) << flags;
        } else {
            EXPECT_EQ(flags.find("PIN try"), std::string::npos) << flags;
        }
    }
    // Blocked: the window says so before any PIN pad.
    ModalDriver modals;
    modals.then(press);
    clickThrough("mBtnVerifyPin", modals);
    EXPECT_EQ(modals.seen().last(), blocked);
}

TEST_F(OpenScCardWindowTest, AChangedPinIsTheOneAClientLogsInWith) {
    ASSERT_NO_FATAL_FAILURE(openOnUserPinToken());
    ModalDriver modals;
    modals.then(typePins("000000", "11223344")).then(press);
    clickThrough("mBtnChangePin", modals);
    EXPECT_TRUE(modals.seen().last().endsWith(text("PinWrong")))
        << modals.seen().last().toStdString();

    modals.then(typePins(VirtualCard::kUserPin, "11223344")).then(press);
    clickThrough("mBtnChangePin", modals);
    EXPECT_EQ(modals.seen().last(),
              joined("STR_ID_CHANGEPIN", "STR_ID_CHANGEPIN", "STR_ID_SUCCESS", ""));
    EXPECT_TRUE(VirtualCard::clientLogsIn("11223344"));
    EXPECT_FALSE(VirtualCard::clientLogsIn(VirtualCard::kUserPin));
}

// OpenSC's openpgp driver cannot set a PIN through C_InitPIN: the officer's unblock is
// refused, said as such, and the card keeps its blocked PIN.
TEST_F(OpenScCardWindowTest, UnblockTheCardCannotDoSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(openOnUserPinToken());
    for (int wrong = 0; wrong < 3; ++wrong) {
        ModalDriver modals;
        verifyWith("000000", modals);
    }
    WAIT_UNTIL(button("mBtnInit")->isEnabled());
    ModalDriver modals;
    modals
        .then([](QWidget* dialog) {
            submitOfficerPins(dialog, VirtualCard::kAdminPin, "24681357", "24681357");
        })
        .then(press);
    clickThrough("mBtnInit", modals);
    EXPECT_EQ(modals.seen().last(),
              text("InitPin_Windows_Caption") + QLatin1Char('|') + text("UnblockPin_NotSupported"));
    EXPECT_NE(VirtualCard::clientTokenFlags().find("user PIN locked"), std::string::npos);
}

// OpenSC writes to this card only with its admin PIN, which the window does not ask for: the
// deletion fails, is said to have failed, and the card keeps every object.
TEST_F(OpenScCardWindowTest, ADeletionTheCardRefusesIsSaidToHaveFailed) {
    ASSERT_NO_FATAL_FAILURE(openOnUserPinToken());
    certTable()->selectRow(rowOf(VirtualCard::kDecryption));
    ModalDriver modals;
    modals.then([](QWidget* warning) { ModalDriver::click(warning, "_done"); })
        .then(typePins(VirtualCard::kUserPin))
        .then(press);
    clickThrough("mBtnDeleteCert", modals);
    EXPECT_TRUE(modals.seen().last().endsWith(text("STR_ID_FAIL")))
        << modals.seen().last().toStdString();
    const std::string objects = VirtualCard::clientObjects(VirtualCard::kUserPin);
    for (const char* subject : {VirtualCard::kHolder, VirtualCard::kDecryption}) {
        EXPECT_NE(objects.find(clientSubject(subject)), std::string::npos) << objects;
    }
    EXPECT_NE(objects.find("ID:         02"), std::string::npos) << objects;
    WAIT_UNTIL(certTable()->model()->rowCount() == 2);
}

}  // namespace
