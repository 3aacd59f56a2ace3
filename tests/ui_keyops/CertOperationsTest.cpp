// Certificate view and deletion through the window on the demo keys, with the real PIN pad.
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

#include "DeviceEventHold.h"
#include "KeyOpsFixture.h"
#include "TokenServiceFaults.h"
#include "contract/TokenService.h"
#include "ui/common/DeviceNotifications.h"
#include "ui/common/NotificationCenter.h"
#include "ui/ops/ViewCertWindowController.h"

namespace {

// Each test prepares keys in the simulated store, opens the window on them and queues in a
// ModalDriver one step for each modal window it expects. The steps are queued before the click,
// because a modal window keeps control until it is closed. Afterwards the test compares the
// messages seen with the expected texts and reads the store itself, so a message that claims
// success is not enough.
class CertOperationsTest : public KeyOpsFixture {
protected:
    // demo1 alone: certificates "rsa-cert" and "sm2-cert", key pair "pending"; PIN 123456.
    // settings: further `ukeysim set demo1` options, applied before the window opens.
    void openOnDemoKey(std::vector<std::string> settings = {}) {
        ukeysim({"demo", "--force"});
        // The demo command makes more than one key; with this one gone, the certificate list holds
        // just the two rows of demo1.
        ukeysim({"delete", "demo2"});
        if (!settings.empty()) {
            // The command goes in front of the options: {"--tries", "0"} becomes {"set", "demo1",
            // "--tries", "0"}.
            settings.insert(settings.begin(), {"set", "demo1"});
            ukeysim(settings);
        }
        ASSERT_NO_FATAL_FAILURE(openWindow(1));
        ASSERT_EQ(certTable()->model()->rowCount(), 2);
    }
    void chooseRow(int row) { certTable()->selectRow(row); }
    // The deletion's message when the demo key left during it.
    static QString demoKeyLeft() {
        // The label and serial number of demo1, which the key's displayed name is built from.
        const QString key =
            text("KeyName").arg(QStringLiteral("测试UKey"), QStringLiteral("ZD20260000000001"));
        return text("STR_ID_C_DELCERT") + QLatin1Char('|') +
               text("KeyLeft_NothingChanged").arg(key);
    }
    // Compares the whole text of the first column, because one subject begins with the other: a
    // prefix match for "测试用户" could return the row of "测试用户 SM2". The first match wins, and -1
    // means that there is none.
    int rowOf(const QString& subject) const {
        const QAbstractItemModel* model = certTable()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == subject) {
                return row;
            }
        }
        return -1;
    }
    // Reads the key from the store, not from the window's list. Any object that carries the
    // container's name counts, so false means that nothing under that name is left on the key;
    // objects without a container name are passed over.
    bool hasContainer(const char* name, const char* keyName = "demo1") {
        const ukeysim::VirtualKey key = store.store().readKey(keyName);
        return std::any_of(key.objects.begin(), key.objects.end(), [name](const auto& object) {
            const ukeysim::Bytes* value = object.get(ukeysim::KeyObject::kContainerName);
            return value != nullptr && std::string(value->begin(), value->end()) == name;
        });
    }
    QString deleteMessage(const char* outcome) const {
        return joined("STR_ID_C_DELCERT", "STR_ID_C_DELCERT", outcome, "");
    }
    // typePins returns a step, which is run on the pad at once; this wrapper lets enterPin be
    // handed to then like any plain step.
    static void enterPin(QWidget* pad) { typePins(ukeysim::testing::TempStore::kPin)(pad); }
};

TEST_F(CertOperationsTest, CancelledWarningDeletesNothing) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    chooseRow(0);
    ModalDriver modals;
    modals.then([](QWidget* warning) { ModalDriver::click(warning, "_cancel"); });
    clickThrough("mBtnDeleteCert", modals);
    // The close box ends it the same way.
    modals.then(cancel);
    clickThrough("mBtnDeleteCert", modals);
    // Gives a PIN pad or message that should not come the time to appear, so that the count of 2
    // covers the two warnings and nothing after them.
    QTest::qWait(100);
    EXPECT_EQ(modals.seen().size(), 2);
    EXPECT_TRUE(hasContainer("rsa-cert"));
    EXPECT_TRUE(hasContainer("sm2-cert"));
}

TEST_F(CertOperationsTest, DeletionRemovesTheContainerAndAnnouncesItBeforeTheMessage) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    const int row = rowOf(QStringLiteral("测试用户 SM2"));
    ASSERT_GE(row, 0);
    chooseRow(row);
    std::atomic<int> refreshes = 0;
    // The callback holds a reference to a local counter, so the observer has to be removed before
    // the test returns.
    NotificationCenter::defaultCenter().addObserver(this, DeviceNotifications::kXOVDeviceRefresh,
                                                    [&](const QVariantMap&) { ++refreshes; });
    bool announcedFirst = false;
    ModalDriver modals;
    // Three windows in order: the warning, the PIN pad and the result message.
    modals.then([](QWidget* warning) { ModalDriver::click(warning, "_done"); })
        .then(enterPin)
        .then([&](QWidget* message) {
            // The data-changed event reaches the watcher while the message is still open.
            announcedFirst = QTest::qWaitFor([&] { return refreshes > 0; }, kTimeoutMs);
            // Pressed only after the wait, since the message has to be still open when the refresh
            // arrives.
            press(message);
        });
    clickThrough("mBtnDeleteCert", modals);
    NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_TRUE(announcedFirst);
    EXPECT_EQ(modals.seen().last(), deleteMessage("STR_ID_SUCCESS"));
    EXPECT_FALSE(hasContainer("sm2-cert"));
    EXPECT_TRUE(hasContainer("rsa-cert"));
    // The list follows the device event in its own time, so its row count is waited for and not
    // compared at once.
    WAIT_UNTIL(certTable()->model()->rowCount() == 1);

    // Another PKCS#11 client no longer finds it (certificates carry the container name as
    // their id).
    QProcess tool;
    tool.start(
        QStringLiteral("pkcs11-tool"),
        {QStringLiteral("--module"), QStringLiteral(PKCS11_MODULE_PATH),
         QStringLiteral("--list-objects"), QStringLiteral("--type"), QStringLiteral("cert")});
    // Without pkcs11-tool, or where it cannot load the module (a sanitizer build), only the
    // store is compared.
    if (tool.waitForFinished(kTimeoutMs) && tool.exitStatus() == QProcess::NormalExit &&
        tool.exitCode() == 0) {
        const QByteArray listing = tool.readAllStandardOutput();
        // The listing prints ids in hex, so the name is searched as 736d322d63657274. The check
        // for the other certificate keeps an empty listing from passing.
        EXPECT_FALSE(listing.contains(QByteArray("sm2-cert").toHex())) << listing.toStdString();
        EXPECT_TRUE(listing.contains(QByteArray("rsa-cert").toHex())) << listing.toStdString();
    }
}

TEST_F(CertOperationsTest, KeySwappedInTheSlotBeforeTheListFollowsKeepsItsCertificate) {
    // Created before the window is opened, so that the hold is in place for the events the swap
    // causes.
    DeviceEventHold events(kTimeoutMs);
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    // Another key with a container of the same name.
    createKey({.name = "other"});
    // With the same container name on both keys, a deletion that went by the name alone would hit
    // the wrong key.
    store.addSm2Container("other", "sm2-cert", 1);
    chooseRow(rowOf(QStringLiteral("测试用户 SM2")));

    ModalDriver modals;
    modals
        .then([&](QWidget* warning) {
            // The swap falls between choosing the certificate and confirming, while the list still
            // shows demo1.
            swapUnseen(events, "demo1", "other");
            ModalDriver::click(warning, "_done");
        })
        .then([&](QWidget* next) {
            // The events are let go only once the next window is up, so the deletion has to notice
            // the swap without help from the list.
            events.release();
            press(next);
        });
    clickThrough("mBtnDeleteCert", modals);
    EXPECT_EQ(modals.seen().last(), demoKeyLeft());
    // Both keys are checked: the one now in the slot and demo1, which was pulled.
    EXPECT_TRUE(hasContainer("sm2-cert", "other"));
    EXPECT_TRUE(hasContainer("sm2-cert"));
}

TEST_F(CertOperationsTest, PulledKeyClosesItsDeletionWarningAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    chooseRow(0);
    ModalDriver modals;
    modals
        .then([&](QWidget* warning) {
            pull("demo1");
            // Nothing is clicked in this step: the warning has to close by itself once the key is
            // gone.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !warning->isVisible(); }, kTimeoutMs));
        })
        .then([&](QWidget* message) {
            EXPECT_EQ(qobject_cast<QMessageBox*>(message)->icon(), QMessageBox::Critical);
            press(message);
        });
    clickThrough("mBtnDeleteCert", modals);
    EXPECT_EQ(modals.seen().last(), demoKeyLeft());
    EXPECT_TRUE(hasContainer("rsa-cert"));
}

TEST_F(CertOperationsTest, DualCertificateKeysDeleteThroughOneRequest) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey({"--dual-cert", "1"}));
    chooseRow(rowOf(QStringLiteral("测试用户")));
    // Without arguments it fails no request and serves here only to record the calls.
    const TokenServiceFaults recorder;
    ModalDriver modals;
    modals.then([](QWidget* warning) { ModalDriver::click(warning, "_done"); })
        .then(enterPin)
        .then(press);
    clickThrough("mBtnDeleteCert", modals);
    EXPECT_EQ(modals.seen().last(), deleteMessage("STR_ID_SUCCESS"));
    // Exactly one, so neither a missing request nor a repeated one passes.
    EXPECT_EQ(std::count(recorder.calls().begin(), recorder.calls().end(),
                         uint32_t{TOKEN_PARAM_MULTICERT_DELETE}),
              1);
    EXPECT_FALSE(hasContainer("rsa-cert"));
    EXPECT_TRUE(hasContainer("sm2-cert"));
}

TEST_F(CertOperationsTest, RefusedModeQuestionEndsSilently) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    chooseRow(0);
    // Makes the request with this code fail with the given error for as long as the object lives,
    // here to the end of the test.
    const TokenServiceFaults refusal(TOKEN_PARAM_MULTICERT_MODE, 0xE0110005);
    ModalDriver modals;
    // The warning is the only step, since neither a PIN pad nor a message may follow; the wait
    // below gives a stray one time to show.
    modals.then([](QWidget* warning) { ModalDriver::click(warning, "_done"); });
    clickThrough("mBtnDeleteCert", modals);
    QTest::qWait(100);
    EXPECT_EQ(modals.seen().size(), 1);
    EXPECT_TRUE(hasContainer("rsa-cert"));
    EXPECT_TRUE(hasContainer("sm2-cert"));
}

TEST_F(CertOperationsTest, BlockedKeyShowsTwoMessagesTheFirstAsAWarning) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey({"--tries", "0"}));
    chooseRow(0);
    QMessageBox::Icon firstIcon = QMessageBox::NoIcon;
    ModalDriver modals;
    // No step enters a PIN: with no tries left, the warning is followed directly by two messages.
    // In the list of windows seen, 0 is the warning, 1 the blocked message and 2 the failure.
    modals.then([](QWidget* warning) { ModalDriver::click(warning, "_done"); })
        .then([&](QWidget* box) {
            firstIcon = qobject_cast<QMessageBox*>(box)->icon();
            press(box);
        })
        .then(press);
    clickThrough("mBtnDeleteCert", modals);
    EXPECT_EQ(firstIcon, QMessageBox::Warning);
    // The demo key's officer PIN can unblock it here.
    EXPECT_TRUE(modals.seen().at(1).endsWith(text("PinBlocked_Unblock")));
    EXPECT_EQ(modals.seen().at(2), deleteMessage("STR_ID_FAIL"));
    EXPECT_TRUE(hasContainer("rsa-cert"));
}

TEST_F(CertOperationsTest, Sm2CertificateShowsItsFiveRowsInBothLanguages) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    for (const QString& lang : {QStringLiteral("1033"), QStringLiteral("2052")}) {
        // The language box lists 2052 first and 1033 second, hence the indexes 0 and 1.
        choose(child<QComboBox>("cboxLanguage"), lang == QLatin1String("2052") ? 0 : 1);
        const int row = rowOf(QStringLiteral("测试用户 SM2"));
        ModalDriver modals;
        modals.then([&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), text("Certificate_Windows_View_Cert", lang));
            const auto value = [dialog](const char* name) {
                return dialog->findChild<QLineEdit*>(QLatin1String(name))->text();
            };
            const auto caption = [dialog](const char* name) {
                return dialog->findChild<QLabel*>(QLatin1String(name))->text();
            };
            EXPECT_EQ(caption("_title_CertID"), text("STD_ID_CLISR_CERTID", lang));
            EXPECT_EQ(caption("_title_Ower"), text("STR_ID_CLIST_OWNER", lang));
            EXPECT_EQ(value("_Value_Ower"), QStringLiteral("测试用户 SM2"));
            // Despite its name this field shows the issuer; the dates are in the StartTime and
            // EndTime fields.
            EXPECT_EQ(value("_Value_IssureTime"), QStringLiteral("UKey Sim SM2 Root CA"));
            EXPECT_TRUE(value("_Value_CertID").contains(QStringLiteral("测试用户 SM2")));
            EXPECT_FALSE(value("_Value_StartTime").isEmpty());
            EXPECT_FALSE(value("_Value_EndTime").isEmpty());
            ModalDriver::click(dialog, "_done");
        });
        window->CertDoubleClick(row);
        ASSERT_TRUE(modals.waitForAll());
    }
}

TEST_F(CertOperationsTest, RsaCertificateOpensTheViewerThatSavesWhereTheUserChooses) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    chooseRow(rowOf(QStringLiteral("测试用户")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mine.pem"));
    ModalDriver modals;
    int fieldRows = 0;
    modals
        .then([&](QWidget* viewer) {
            // Counted while the viewer is open, and compared after it has closed.
            fieldRows = viewer->findChild<QTableWidget*>(QStringLiteral("fieldTable"))->rowCount();
            ModalDriver::click(viewer, "saveButton");
        })
        .then([&](QWidget* chooser) {
            ASSERT_NE(qobject_cast<QFileDialog*>(chooser), nullptr);
            // This is the object name inside Qt's own file dialog, so the step depends on that
            // dialog being used and not the platform's. The full path typed here decides the
            // folder, wherever the dialog opened.
            auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        });
    QTest::mouseClick(button("mBtnViewCert"), Qt::LeftButton);
    ASSERT_TRUE(modals.waitForAll());
    EXPECT_GE(fieldRows, 10);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("-----BEGIN CERTIFICATE-----"));
}

TEST_F(CertOperationsTest, EcCertificatesOnOtherCurvesThanSm2sOpenTheViewer) {
    ukeysim({"demo", "--force"});
    ukeysim({"delete", "demo2"});
    // Added before the window opens, which is why openOnDemoKey is not used: it expects two rows,
    // and here there are four.
    store.addEcContainer("demo1", "p256-cert", "P-256", true);
    store.addEcContainer("demo1", "p384-cert", "P-384", true);
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    ASSERT_EQ(certTable()->model()->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        // Only the two certificates added above have the subject "Test"; the demo key's own two
        // are skipped.
        if (certTable()->model()->index(row, 0).data().toString() != QLatin1String("Test")) {
            continue;
        }
        ModalDriver modals;
        QString publicKey;
        modals.then([&](QWidget* viewer) {
            const auto* fields = viewer->findChild<QTableWidget*>(QStringLiteral("fieldTable"));
            ASSERT_NE(fields, nullptr) << "not the details viewer";
            // The row is found by its caption and not by position. If no caption matches,
            // publicKey stays empty and the comparison after the dialog fails.
            for (int field = 0; field < fields->rowCount(); ++field) {
                if (fields->item(field, 0)->text() == text("CertDetail_PublicKey")) {
                    publicKey = fields->item(field, 1)->text();
                }
            }
            viewer->close();
        });
        window->CertDoubleClick(row);
        ASSERT_TRUE(modals.waitForAll()) << row;
        EXPECT_EQ(publicKey, QStringLiteral("EC")) << row;
    }
}

TEST_F(CertOperationsTest, TheTypedExtensionOrElseTheFilterDecidesTheFormat) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    chooseRow(rowOf(QStringLiteral("测试用户")));
    struct SaveCase {
        const char* typed;
        const char* filterKey;
        const char* written;
        bool pem;
    };
    // A typed extension beats the chosen filter: "c.crt" is saved as PEM although the DER filter
    // is selected, and "b.CER" is recognised despite its capitals and keeps its name. Without an
    // extension the filter decides both format and ending, so "e" becomes "e.cer" in DER and "f"
    // becomes "f.pem".
    const SaveCase cases[] = {
        {"a.der", "CertDetail_Filter_Pem", "a.der", false},
        {"b.CER", "CertDetail_Filter_Pem", "b.CER", false},
        {"c.crt", "CertDetail_Filter_Der", "c.crt", true},
        {"d.pem", "CertDetail_Filter_Der", "d.pem", true},
        {"e", "CertDetail_Filter_Der", "e.cer", false},
        {"f", "CertDetail_Filter_Pem", "f.pem", true},
    };
    QTemporaryDir dir;
    for (const SaveCase& save : cases) {
        ModalDriver modals;
        bool startsInAFolder = false;
        modals.then([](QWidget* viewer) { ModalDriver::click(viewer, "saveButton"); })
            .then([&](QWidget* chooser) {
                auto* files = qobject_cast<QFileDialog*>(chooser);
                ASSERT_NE(files, nullptr);
                startsInAFolder = files->directory().exists();
                // Selected before the name is typed, because Qt's dialog can rewrite the extension
                // of a name already entered when the filter changes.
                files->selectNameFilter(text(save.filterKey));
                auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                name->setText(dir.filePath(QLatin1String(save.typed)));
                QTest::keyClick(name, Qt::Key_Return);
            });
        QTest::mouseClick(button("mBtnViewCert"), Qt::LeftButton);
        ASSERT_TRUE(modals.waitForAll()) << save.typed;
        EXPECT_TRUE(startsInAFolder);
        QFile saved(dir.filePath(QLatin1String(save.written)));
        // Opening the file under the expected name also proves which ending was added.
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << save.written;
        EXPECT_EQ(saved.readAll().startsWith("-----BEGIN CERTIFICATE-----"), save.pem)
            << save.typed;
    }
}

TEST_F(CertOperationsTest, DoubleClickBelowTheRowsDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    ModalDriver modals;  // any window fails the test
    // The list has the rows 0 and 1, so -1 and 5 lie on either side of the valid range.
    window->CertDoubleClick(-1);
    window->CertDoubleClick(5);
    QTest::qWait(100);
    EXPECT_TRUE(modals.seen().isEmpty());
}

TEST_F(CertOperationsTest, UnreadableCertificateShowsAPlaceholderInEveryRow) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey());
    ViewCertWindowController dialog(window.get());
    // Only the language is given; the five empty values are what the dialog gets for a certificate
    // that could not be read.
    dialog.initParam(QStringLiteral("1033"), {}, {}, {}, {}, {});
    ModalDriver modals;
    modals.then([&](QWidget* shown) {
        for (QLineEdit* field : shown->findChildren<QLineEdit*>()) {
            EXPECT_EQ(field->text(), text("Certificate_Unreadable"))
                << field->objectName().toStdString();
        }
    });
    dialog.runModalDialog();
    ASSERT_TRUE(modals.waitForAll());
    EXPECT_EQ(dialog.dialogReturn(), 0u);
}

}  // namespace
