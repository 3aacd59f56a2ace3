// The window on SoftHSM2 tokens: the keys and their certificates as other software wrote
// them, the label button disabled with its reason, a certificate deleted with its key pair
// and the stray key pair cleaned up after the PIN on the real PIN pad, and the officer giving
// the first PIN to a token that has none.
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <ctime>

#include "KeyOpsFixture.h"
#include "StandardTokens.h"
#include "token/CMivraTokenList.h"
#include "token/ITokenService.h"
#include "ui/common/TokenWords.h"
#include "ui/tools/DiagnosticsReport.h"

namespace {

class StandardWindowTest : public KeyOpsFixture {
protected:
    void openOnAlpha() {
        ASSERT_NO_FATAL_FAILURE(openWindow(2));
        for (int i = 0; i < keyBox()->count(); ++i) {
            if (keyBox()->itemText(i).contains(QLatin1String("alpha"))) {
                choose(keyBox(), i);
            }
        }
        ASSERT_TRUE(keyBox()->currentText().contains(QLatin1String("alpha")));
    }
    int rowOf(const QString& subject) const {
        const QAbstractItemModel* model = certTable()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString().contains(subject)) {
                return row;
            }
        }
        return -1;
    }
    static void enterPin(QWidget* pad) { typePins(StandardTokens::kUserPin)(pad); }
    void refreshUntil(int keys) {
        QTest::mouseClick(button("mBtnRefresh"), Qt::LeftButton);
        WAIT_UNTIL(keyBox()->count() == keys);
    }
    QString statusLine() const {
        const auto* label = window->findChild<QLabel*>(QStringLiteral("lblKeyListFault"));
        return label != nullptr ? label->text() : QString();
    }
    static std::string alphaObjects() {
        return StandardTokens::clientObjects("alpha", StandardTokens::kUserPin);
    }
};

TEST_F(StandardWindowTest, ShowsTheTokensCertificatesAndWhatCannotBeDone) {
    ASSERT_NO_FATAL_FAILURE(openOnAlpha());
    EXPECT_EQ(certTable()->model()->rowCount(), 3);
    EXPECT_GE(rowOf(QStringLiteral("Alpha EC")), 0);
    EXPECT_GE(rowOf(QStringLiteral("Alpha Lone")), 0);
    EXPECT_FALSE(button("mBtnChangeLabel")->isEnabled());
    EXPECT_EQ(button("mBtnChangeLabel")->toolTip(), text("Unsupported_ChangeLabel"));
    EXPECT_TRUE(button("mBtnClearKeyInfo")->isEnabled());
    EXPECT_TRUE(button("mBtnClearKeyInfo")->toolTip().isEmpty());
    EXPECT_EQ(pinState(), text("PinState_Set"));
    // SoftHSM2 knows no slot events: a token made meanwhile shows only after Refresh. The
    // service learns it as the watch starts, which a list shown afterwards says.
    QTest::mouseClick(button("mBtnRefresh"), Qt::LeftButton);
    WAIT_UNTIL(statusLine() == text("KeyList_RefreshForNewTokens"));
    const QString about = child<QLabel>("aboutTokenService")->text();
    EXPECT_TRUE(about.contains(QLatin1String(StandardTokens::kModule))) << about.toStdString();
}

// Every text of the window that a user sees or hears: titles, captions, tool tips and what
// a screen reader says; not the window title and the copyright, which name the tool.
QStringList windowWords(QWidget* window) {
    QStringList words;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->objectName() == QLatin1String("aboutCopyright")) {
            continue;
        }
        words << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            words << button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            words << label->text();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            words << edit->text();
        } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            for (QTreeWidgetItemIterator item(tree); *item != nullptr; ++item) {
                for (int column = 0; column < tree->columnCount(); ++column) {
                    words << (*item)->text(column);
                }
            }
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            words << group->title();
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                words << tabs->tabText(i);
            }
        }
    }
    words.removeAll(QString());
    return words;
}

TEST_F(StandardWindowTest, SpeaksOfTheTokenAndItsMakerNeverOfTheUKeyOrABank) {
    ASSERT_NO_FATAL_FAILURE(openOnAlpha());
    EXPECT_FALSE(button("mBtnRepair")->isEnabled());
    EXPECT_EQ(button("mBtnRepair")->toolTip(), text("Unsupported_Repair"));
    auto* tabs = child<QTabWidget>("tabView");
    tabs->setCurrentWidget(child<QWidget>("TABLE_ABOUT"));
    // Read behind the first key list, on the list queue.
    WAIT_UNTIL(child<QLabel>("aboutCompany")->text() ==
               text("About_Module_Maker").arg(QLatin1String(StandardTokens::traits().maker)));
    static const QRegularExpression makersWords(QStringLiteral("UKey|bank|银行"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (const char* lang : {"1033", "2052"}) {
        const int index = child<QComboBox>("cboxLanguage")
                              ->findText(lang == std::string("2052") ? "简体中文" : "English");
        choose(child<QComboBox>("cboxLanguage"), index);
        ASSERT_GT(windowWords(window.get()).size(), 30);
        for (const QString& words : windowWords(window.get())) {
            EXPECT_FALSE(words.contains(makersWords)) << lang << ": " << words.toStdString();
        }
        // One language at a time, the repair button too.
        EXPECT_EQ(button("mBtnRepair")->text(),
                  XOVLocalized::localizedStringForKey(
                      QStringLiteral("MivraTools_Windows_Repair_Std"), QLatin1String(lang)));
        // And the dialogs that speak of the token: its information and its status check.
        const auto dialogSpeaksOfTheToken = [lang](QWidget* dialog) {
            QStringList dialogWords = windowWords(dialog);
            dialogWords << dialog->windowTitle();
            for (const QString& words : dialogWords) {
                EXPECT_FALSE(words.contains(makersWords)) << lang << ": " << words.toStdString();
            }
            ModalDriver::dismiss(dialog);
        };
        for (const char* opens : {"mBtnViewKeyInfo", "mBtnSysCheck"}) {
            ModalDriver modals;
            modals.then(dialogSpeaksOfTheToken);
            ASSERT_NO_FATAL_FAILURE(clickThrough(opens, modals));
        }
    }
}

// A module that answers CKR_OK to a deletion and keeps the object (the wrapper plays one):
// neither Clean Up nor a certificate deletion claims success, and each says the token kept
// it.
TEST_F(StandardWindowTest, ADeletionTheTokenAnswersButIgnoresSaysTheTokenKeptIt) {
    struct Case {
        const char* button;
        const char* title;
        const char* join;
        const char* keptId;
    };
    for (const Case& c : {Case{"mBtnClearKeyInfo", "STR_ID_C_DEL_CORKEY_Std", " ", "04"},
                          Case{"mBtnDeleteCert", "STR_ID_C_DELCERT", "", "01"}}) {
        SCOPED_TRACE(c.button);
        ASSERT_NO_FATAL_FAILURE(openOnAlpha());
        certTable()->selectRow(rowOf(QStringLiteral("Alpha RSA")));
        ModalDriver modals;
        if (QLatin1String(c.button) == QLatin1String("mBtnDeleteCert")) {
            modals.then([](QWidget* warning) { ModalDriver::click(warning, "_done"); });
        }
        modals.then(enterPin).then(press);
        setenv("UKEY_P11WRAP_KEEP", "1", 1);
        clickThrough(c.button, modals);
        unsetenv("UKEY_P11WRAP_KEEP");
        EXPECT_EQ(modals.seen().last(), joined(c.title, c.title, "STR_ID_FAIL_KEPT", c.join));
        const std::string objects = alphaObjects();
        EXPECT_NE(objects.find(std::string("ID:         ") + c.keptId), std::string::npos)
            << objects;
        closeWindow();
    }
}

TEST_F(StandardWindowTest, DeletingACertificateTakesItsKeyPairAfterThePin) {
    ASSERT_NO_FATAL_FAILURE(openOnAlpha());
    const int row = rowOf(QStringLiteral("Alpha RSA"));
    ASSERT_GE(row, 0);
    certTable()->selectRow(row);
    ModalDriver modals;
    // The steps are queued before the click and answer the dialogs in order: the warning, the PIN
    // pad, then the result message.
    modals.then([](QWidget* warning) { ModalDriver::click(warning, "_done"); })
        .then(enterPin)
        .then(press);
    clickThrough("mBtnDeleteCert", modals);
    EXPECT_TRUE(modals.seen().last().contains(text("STR_ID_SUCCESS").trimmed()))
        << modals.seen().last().toStdString();
    // Alpha RSA and its keys share ID 01, so no object with that ID may remain. ID 02 must
    // survive, which shows that the deletion did not reach other pairs.
    const std::string objects = alphaObjects();
    EXPECT_EQ(objects.find("ID:         01"), std::string::npos) << objects;
    EXPECT_NE(objects.find("ID:         02"), std::string::npos) << objects;
    // The token was read directly above, while the table catches up only after a reload, hence the
    // wait.
    WAIT_UNTIL(certTable()->model()->rowCount() == 2);
}

// The pair with ID 04 has to go and ID 02 has to stay. With no stray pair left, the button becomes
// disabled once the window has reloaded.
TEST_F(StandardWindowTest, CleanUpRemovesTheKeyPairWithoutCertificate) {
    ASSERT_NO_FATAL_FAILURE(openOnAlpha());
    ModalDriver modals;
    modals.then(enterPin).then(press);
    clickThrough("mBtnClearKeyInfo", modals);
    const std::string objects = alphaObjects();
    EXPECT_EQ(objects.find("ID:         04"), std::string::npos) << objects;
    EXPECT_NE(objects.find("ID:         02"), std::string::npos) << objects;
    WAIT_UNTIL(!button("mBtnClearKeyInfo")->isEnabled());
}

TEST_F(StandardWindowTest, WrongPinSaysNoCountAndAChangedPinIsTheOneAClientLogsInWith) {
    ASSERT_NO_FATAL_FAILURE(openOnAlpha());
    QStringList padTries;
    const auto readTries = [&padTries](const ModalDriver::Step& then) {
        return [&padTries, then](QWidget* pad) {
            padTries << pad->findChild<QLabel*>(QStringLiteral("labelRemainTries"))->text();
            then(pad);
        };
    };
    ModalDriver modals;
    modals.then(readTries(typePins("000000"))).then(press);
    clickThrough("mBtnVerifyPin", modals);
    // SoftHSM2 and opencryptoki mark their count low after a wrong PIN; none tells the count.
    const bool low = StandardTokens::traits().bMarksLowCount;
    EXPECT_EQ(modals.seen().last(), text("PAD_USE_TYPE_CHECKPIN") + QLatin1Char('|') +
                                        text(low ? "PinWrong_FewTries" : "PinWrong"));
    WAIT_UNTIL(pinState() == text(low ? "PinState_FewTries" : "PinState_Set"));

    // The token's own PIN lengths (SoftHSM2: 4 to 255), not the UKey's 6 to 16.
    QString rule;
    modals
        .then(readTries([&rule](QWidget* pad) {
            rule = pad->findChild<QLabel*>(QStringLiteral("labelRule"))->text();
            typePins(StandardTokens::kUserPin, "1122")(pad);
        }))
        .then(press);
    clickThrough("mBtnChangePin", modals);
    EXPECT_EQ(modals.seen().last(),
              joined("STR_ID_CHANGEPIN", "STR_ID_CHANGEPIN", "STR_ID_SUCCESS", ""));
    EXPECT_EQ(rule, text("PAD_PIN_RULE")
                        .arg(StandardTokens::traits().minPinLen)
                        .arg(StandardTokens::traits().maxPinLen));
    EXPECT_EQ(padTries, QStringList({text("PAD_TRIES_NOT_REPORTED"),
                                     text(low ? "PinState_FewTries" : "PAD_TRIES_NOT_REPORTED")}));
    EXPECT_TRUE(StandardTokens::clientLogsIn("alpha", "1122"));
    EXPECT_FALSE(StandardTokens::clientLogsIn("alpha", StandardTokens::kUserPin));
    // The cases share the tokens when they run in one process: alpha gets its PIN back, and
    // the right login clears the low count that the wrong ones left.
    EXPECT_TRUE(StandardTokens::clientChangesPin("alpha", "1122", StandardTokens::kUserPin));
}

TEST_F(StandardWindowTest, KeyInformationSaysWhatTheTokenDoesNotReport) {
    ASSERT_NO_FATAL_FAILURE(openOnAlpha());
    EXPECT_EQ(keyBox()->currentText().count(QLatin1Char(' ')), 2)
        << keyBox()->currentText().toStdString();
    ModalDriver modals;
    modals.then([&](QWidget* dialog) {
        const auto value = [dialog](const char* name) {
            return dialog->findChild<QLineEdit*>(QLatin1String(name))->text();
        };
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("keyName"))->text(),
                  text("KeyName_Model")
                      .arg(QLatin1String(StandardTokens::traits().model), QStringLiteral("alpha"),
                           keyBox()->currentText().section(QLatin1Char(' '), 0, 0).mid(3)));
        EXPECT_EQ(value("labelValue"), QStringLiteral("alpha"));
        EXPECT_EQ(value("capabilityValue"), text("U_Windows_Capacity_Not_Reported"));
        // SoftHSM2 tells only that few are left, after a wrong PIN of an earlier case.
        EXPECT_TRUE(value("pinRetryCountValue") == text("PinTries_NotReported") ||
                    value("pinRetryCountValue") == text("PinTries_Few"))
            << value("pinRetryCountValue").toStdString();
        ModalDriver::click(dialog, "done");
    });
    clickThrough("mBtnViewKeyInfo", modals);
}

// The report numbers the keys as the module numbers its slots, and SoftHSM2's free slot,
// an uninitialised token, is no key.
TEST_F(StandardWindowTest, ReportNamesEachKeyByTheModulesSlotNumber) {
    ASSERT_NO_FATAL_FAILURE(openWindow(2));
    const QString report = DiagnosticsReport::make(window->tokenList().get(), std::time(nullptr));
    QStringList keySlots;
    for (const auto& match :
         QRegularExpression(QStringLiteral("\nKey in slot (\\d+)\n")).globalMatch(report)) {
        keySlots << match.captured(1);
    }
    ASSERT_EQ(keySlots.size(), 2) << report.toStdString();
    for (const QString& slot : keySlots) {
        EXPECT_TRUE(report.contains(
            QRegularExpression(QStringLiteral("  Slot %1: [^\n]*\\(key present\\)\n").arg(slot))))
            << report.toStdString();
    }
    EXPECT_EQ(report.count(QLatin1String("(key present)")), 2) << report.toStdString();
    EXPECT_EQ(report.count(QLatin1String("(token not initialised)")), 1) << report.toStdString();
}

TEST_F(StandardWindowTest, EcCertificateOpensTheDetailsViewerThatSavesIt) {
    ASSERT_NO_FATAL_FAILURE(openOnAlpha());
    certTable()->selectRow(rowOf(QStringLiteral("Alpha EC")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ec.pem"));
    ModalDriver modals;
    int fieldRows = 0;
    // The steps capture locals by reference, so waitForAll has to finish before this test returns.
    // An ASSERT inside a step leaves only that step; if the table is not found, fieldRows stays 0
    // and the check after the dialogs fails too.
    modals
        .then([&](QWidget* viewer) {
            auto* fields = viewer->findChild<QTableWidget*>(QStringLiteral("fieldTable"));
            ASSERT_NE(fields, nullptr);
            fieldRows = fields->rowCount();
            ModalDriver::click(viewer, "saveButton");
        })
        .then([&](QWidget* chooser) {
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
    EXPECT_TRUE(saved.readAll().contains("BEGIN CERTIFICATE"));
}

// A token that counts its tries says few, last and none as the flags do, one wrong PIN
// after another; its officer then unblocks it. beta, so that alpha keeps its PIN.
TEST_F(StandardWindowTest, EachWrongPinShowsTheTokensCountUntilTheOfficerUnblocks) {
    if (!StandardTokens::traits().bCountsTries) {
        GTEST_SKIP() << "the module marks a low count at most";
    }
    ASSERT_NO_FATAL_FAILURE(openWindow(2));
    choose(keyBox(), keyBox()->findText(QStringLiteral("beta"), Qt::MatchContains));
    const struct {
        const char* message;
        const char* state;
    } steps[] = {{"PinWrong_FewTries", "PinState_FewTries"},
                 {"PinRemainTimes_Last", "PinState_LastTry"},
                 {"PinBlocked_Unblock", "PinState_Blocked"}};
    for (const auto& step : steps) {
        ModalDriver modals;
        modals.then(typePins("000000")).then(press);
        clickThrough("mBtnVerifyPin", modals);
        EXPECT_TRUE(modals.seen().last().endsWith(
            TokenWords::localizedStringForKey(QLatin1String(step.message), QStringLiteral("1033"))))
            << modals.seen().last().toStdString();
        WAIT_UNTIL(pinState() == text(step.state));
    }
    EXPECT_FALSE(StandardTokens::clientLogsIn("beta", StandardTokens::kUserPin));
    WAIT_UNTIL(button("mBtnInit")->isEnabled());
    ModalDriver modals;
    modals
        .then([](QWidget* dialog) {
            submitOfficerPins(dialog, StandardTokens::kOfficerPin, "8642", "8642");
        })
        .then(press);
    clickThrough("mBtnInit", modals);
    EXPECT_EQ(modals.seen().last(),
              text("InitPin_Windows_Caption") + QLatin1Char('|') + text("UnblockPin_Success"));
    EXPECT_TRUE(StandardTokens::clientLogsIn("beta", "8642"));
    WAIT_UNTIL(pinState() == text("PinState_Set"));
}

// The TPM under tpm2-pkcs11 locks every authorisation after three wrong PINs, which no flag
// says and no officer lifts: the right PIN is then refused as blocked, and nothing offers an
// unblock.
TEST_F(StandardWindowTest, TheTpmsLockOutRefusesTheRightPinAfterThreeWrongOnes) {
    if (StandardTokens::kind() != StandardTokens::Kind::Tpm2) {
        GTEST_SKIP() << "a TPM's dictionary-attack lock-out";
    }
    ASSERT_NO_FATAL_FAILURE(openWindow(2));
    choose(keyBox(), keyBox()->findText(QStringLiteral("beta"), Qt::MatchContains));
    // The pad offers the officer's unblock, which the TPM's lock-out does not heed.
    const auto blocked = [](const QString& message) {
        const auto said = [](const char* key) {
            return TokenWords::localizedStringForKey(QLatin1String(key), QStringLiteral("1033"));
        };
        return message.endsWith(said("PinBlocked")) || message.endsWith(said("PinBlocked_Unblock"));
    };
    const auto verify = [this](const char* pin) {
        // The last verification's reload disables the button for a moment.
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return button("mBtnVerifyPin")->isEnabled(); }, kTimeoutMs));
        ModalDriver modals;
        modals.then(typePins(pin)).then(press);
        clickThrough("mBtnVerifyPin", modals);
        return modals.seen().isEmpty() ? QString() : modals.seen().last();
    };
    // The TPM counts wrong PINs of the whole process (the cases of a run in one process share
    // it): the lock-out may come sooner, never later.
    for (int wrong = 0; wrong < 3; ++wrong) {
        const QString said = verify("000000");
        if (blocked(said)) {
            break;
        }
        EXPECT_EQ(said, text("PAD_USE_TYPE_CHECKPIN") + QLatin1Char('|') + text("PinWrong"));
    }
    const QString right = verify(StandardTokens::kUserPin);
    EXPECT_TRUE(blocked(right)) << right.toStdString();
    EXPECT_FALSE(StandardTokens::clientLogsIn("beta", StandardTokens::kUserPin));
    EXPECT_FALSE(button("mBtnInit")->isEnabled());
}

TEST_F(StandardWindowTest, TheOfficerGivesTheFirstPinToATokenThatHasNone) {
    if (!StandardTokens::traits().bNewTokenNeedsPin) {
        GTEST_SKIP() << "the module's new token says it has a user PIN (tpm2-pkcs11)";
    }
    ASSERT_NO_FATAL_FAILURE(openWindow(2));
    ASSERT_TRUE(StandardTokens::makeTokenWithoutUserPin("gamma"));
    const char* firstPin = "13572468";
    QString prompt;
    QString rule;
    ModalDriver modals;
    modals
        .then(press)  // the alert that announces setting a PIN
        .then([&](QWidget* dialog) {
            const auto* promptLabel = dialog->findChild<QLabel*>(QStringLiteral("_prompt"));
            ASSERT_NE(promptLabel, nullptr)
                << "not the officer PIN's dialog: " << dialog->windowTitle().toStdString();
            prompt = promptLabel->text();
            rule = dialog->findChild<QLabel*>(QStringLiteral("_rule"))->text();
            submitOfficerPins(dialog, StandardTokens::kOfficerPin, firstPin, firstPin);
        })
        .then(press);
    // SoftHSM2 shows a token another process made once Refresh starts the module anew.
    ASSERT_NO_FATAL_FAILURE(refreshUntil(3));
    // Which token comes first follows SoftHSM2's random serial numbers; a refresh that
    // chooses a key without a PIN brings the alert by itself.
    const int gamma = keyBox()->findText(QStringLiteral("gamma"), Qt::MatchContains);
    if (keyBox()->currentIndex() == gamma) {
        ASSERT_TRUE(modals.waitForAll());
    } else {
        choose(keyBox(), gamma);
        ASSERT_NO_FATAL_FAILURE(clickThrough("mBtnChangePin", modals));
    }
    EXPECT_EQ(prompt, text("FirstPin_Prompt_Std"));
    // The officer's dialog holds the PIN to the token's own lengths, as the pad does.
    EXPECT_EQ(rule, text("PAD_PIN_RULE")
                        .arg(StandardTokens::traits().minPinLen)
                        .arg(StandardTokens::traits().maxPinLen));
    EXPECT_EQ(modals.seen().last(),
              text("STR_ID_SETPIN") + QLatin1Char('|') + text("FirstPin_Success"));
    EXPECT_TRUE(StandardTokens::clientLogsIn("gamma", firstPin));
    WAIT_UNTIL(pinState() == text("PinState_Set"));

    // The other cases of a run in one process find the two tokens they expect; opencryptoki
    // cannot delete a token, and this case runs last.
    if (StandardTokens::kind() == StandardTokens::Kind::SoftHsm) {
        ASSERT_TRUE(StandardTokens::deleteToken("gamma"));
        refreshUntil(2);
    }
}

}  // namespace
