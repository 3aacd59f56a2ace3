// The diagnostics report of the demo store, made without a window and through the check
// window's buttons.
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <ctime>

#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "contract/TokenService.h"
#include "tests/support/HostileCertificates.h"
#include "token/CMivraTokenList.h"
#include "ui/tools/DiagnosticsReport.h"

namespace {

// Compares the text of DiagnosticsReport with expected lines. The list of keys comes from the main
// window, after the demo store or no key was opened, or it is built by hand or left null to reach
// cases that real keys do not give. The copy and save buttons of the check window are pressed as
// well, to see that the same kind of text reaches the clipboard and a file. Tests that use keys
// must fill the store and open the main window before they make a report.
constexpr const char* kDemoPin = "123456";

class DiagnosticsReportTest : public MainWindowFixture {
protected:
    // The demo keys plugged and shown; returns the slot of demo1 (the one with a PIN).
    uint32_t openDemoStore() {
        ukeysim({"demo", "--force"});
        openWindow(2);
        for (const CMivraTokenItem& key : *window->tokenList()) {
            if (key.GetTokenInfo()->GetSerialNum() == "ZD20260000000001") {
                return key.GetSlotID();
            }
        }
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded here and 0 is returned, which callers take as "no slot".
        ADD_FAILURE() << "demo1 is not shown";
        return 0;
    }

    // The real clock goes in, so the tests look for the words "days left)" and not for a number of
    // days.
    QString report() const {
        return DiagnosticsReport::make(window->tokenList().get(), std::time(nullptr));
    }

    QDialog* openCheckWindow() {
        window->btnSystemInfo();
        return window->findChild<QDialog*>(QStringLiteral("SysInfoWindowController"));
    }
};

TEST_F(DiagnosticsReportTest, DemoStoreReportNamesEveryKeyAndHoldsNoPin) {
    const uint32_t demo1 = openDemoStore();
    ASSERT_NE(demo1, 0u);
    // The login sends the PIN through the token service before the report is made, so the search
    // for it below comes after a real use. The length 6 is that of kDemoPin without its
    // terminator.
    ASSERT_EQ(P11_TOKEN_Login(demo1, reinterpret_cast<const uint8_t*>(kDemoPin), 6), 0u);

    const QString text = report();
    // Some pieces belong to just one of the two keys: "PIN: set" is for demo1 and "PIN: never set"
    // for the other. The line break after "set" makes the match end with the line. EXPECT lets the
    // loop go on, so one run names all the missing pieces.
    for (const char* expected : {"Tool version: ",
                                 "Qt version: ",
                                 "OpenSSL version: OpenSSL 3",
                                 "Operating system: ",
                                 "Web browser: ",
                                 "PKCS#11 module: ",
                                 "  Library: ",
                                 "  Slots: ",
                                 "Plugged keys: 2",
                                 "Serial number: ZD20260000000001",
                                 "Label: 测试UKey",
                                 "PIN: set\n",
                                 "PIN attempts left: ",
                                 "PIN must be changed: no",
                                 "Needs clearing: yes",
                                 "Certificates: 2",
                                 "测试用户",
                                 "UKey Sim Root CA",
                                 "days left)",
                                 "PIN: never set"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    }
    const QByteArray pin(kDemoPin);
    // Looks for the PIN as plain text, as the hex digits 313233343536 and as the Base64 text
    // MTIzNDU2, because a dump of raw data could carry it in any of these forms.
    for (const QByteArray& secret : {pin, pin.toHex(), pin.toHex().toUpper(), pin.toBase64()}) {
        EXPECT_FALSE(text.contains(QString::fromLatin1(secret), Qt::CaseInsensitive))
            << secret.toStdString();
    }
}

TEST_F(DiagnosticsReportTest, WithoutKeysTheReportStillDescribesTheMachine) {
    // A null list is allowed and counts as no keys, so a report can be made before there is a
    // window.
    EXPECT_TRUE(DiagnosticsReport::make(nullptr, 0).contains(QStringLiteral("Plugged keys: 0")));
    openWindow(0);
    const QString text = report();
    EXPECT_TRUE(text.contains(QStringLiteral("Plugged keys: 0")));
    EXPECT_TRUE(text.contains(QStringLiteral("  Library: ")));
}

TEST_F(DiagnosticsReportTest, KeysMissingFromTheListAreNamedWithTheServicesAnswer) {
    CMivraTokenList keys;
    // Slot 0 stands for the slot list as a whole and gives the "Slot list" line; a fault at
    // another number, here 3, is reported as the key in that slot. The same error code appears in
    // both lines.
    keys.SetFault(0, TOKEN_ERR_DEVICE);
    keys.SetFault(3, TOKEN_ERR_DEVICE);
    const QString text = DiagnosticsReport::make(&keys, 0);
    EXPECT_TRUE(
        text.contains(QStringLiteral("Slot list: not given, token service error 0xE011000F")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("Key in slot 3: not read, token service error 0xE011000F")))
        << text.toStdString();
    EXPECT_FALSE(
        DiagnosticsReport::make(nullptr, 0).contains(QStringLiteral("token service error")));
}

TEST_F(DiagnosticsReportTest, CopyAndSaveButtonsGiveTheReport) {
    openDemoStore();
    QDialog* check = openCheckWindow();
    ASSERT_NE(check, nullptr);
    // Emptied first, so that text from an earlier copy cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    ModalDriver::click(check, "copyReportButton");
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(
        QStringLiteral("Serial number: ZD20260000000001")));

    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.txt"));
    ModalDriver driver;
    // The step is queued before the button is clicked, because a modal file dialog can hold the
    // click until it is closed. An ASSERT in here leaves just this lambda, not the test.
    driver.then([&path](QWidget* modal) {
        ASSERT_NE(qobject_cast<QFileDialog*>(modal), nullptr);
        // This is the object name of the input line in Qt's own file dialog; a native dialog of
        // the desktop has no such child.
        auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    });
    ModalDriver::click(check, "saveReportButton");
    ASSERT_TRUE(driver.waitForAll());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(content.startsWith(QStringLiteral("UKey tool diagnostics report\n")));
    EXPECT_TRUE(content.contains(QStringLiteral("Label: 测试UKey")));
}

}  // namespace

TEST_F(DiagnosticsReportTest, ACertificateThatCannotBeReadIsNamedAsSuchBesideTheGoodOne) {
    const std::vector<uint8_t> good = hostile::CertificateWithCommonName("Good");
    const std::vector<uint8_t> bad = {0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF};
    CMivraTokenList keys;
    _S_DEV_CONFIG config = {};
    CMivraTokenItem* key = keys.Add(1, 1, &config);
    // The unreadable entry comes first, so the test also shows that it does not stop the one after
    // it. The report numbers both in the order they were added, and gives the 6 bytes of this one
    // as its size.
    key->AddCertItem("bad", 1, bad.data(), static_cast<uint32_t>(bad.size()), 1);
    key->AddCertItem("good", 1, good.data(), static_cast<uint32_t>(good.size()), 1);
    const QString text = DiagnosticsReport::make(&keys, 0);
    EXPECT_TRUE(text.contains(QStringLiteral("1. Cannot be read (6 bytes)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2. Subject: Good"))) << text.toStdString();
}
