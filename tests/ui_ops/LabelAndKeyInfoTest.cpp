// Changing a key's label and viewing its information, through the window's buttons, the
// dialogs, the simulated PIN pad's messages and the key store.
#include <dlfcn.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>

#include "BuildConfig.h"
#include "DeviceEventHold.h"
#include "KeyOperationFixture.h"
#include "TokenServiceFaults.h"
#include "contract/Pkcs11.h"
#include "contract/TokenService.h"

namespace {

// The token label as an ordinary PKCS#11 client reads it: all 32 bytes.
std::string Pkcs11TokenLabel(uint32_t slot) {
    // If the window's binding has loaded the same module, dlopen returns that very instance with
    // one more reference, so the initialised state below is shared with the window.
    void* module = dlopen(buildconfig::kP11ModulePath, RTLD_NOW);
    if (module == nullptr) {
        ADD_FAILURE() << dlerror();
        return {};
    }
    CK_FUNCTION_LIST_PTR functions = nullptr;
    const auto getFunctionList =
        reinterpret_cast<CK_C_GetFunctionList>(dlsym(module, "C_GetFunctionList"));
    EXPECT_EQ(getFunctionList(&functions), CKR_OK);
    // The window's binding may have initialised the module already.
    const CK_RV initialised = functions->C_Initialize(nullptr);
    EXPECT_TRUE(initialised == CKR_OK || initialised == CKR_CRYPTOKI_ALREADY_INITIALIZED);
    CK_TOKEN_INFO info = {};
    EXPECT_EQ(functions->C_GetTokenInfo(slot, &info), CKR_OK);
    // Only the call that initialised the module may close it down; finalizing it otherwise would
    // cut off the window's binding, which shares the process-wide state.
    if (initialised == CKR_OK) {
        functions->C_Finalize(nullptr);
    }
    dlclose(module);
    // PKCS#11 pads the label with blanks and ends it with no null byte, so the length must come
    // from the array.
    return std::string(reinterpret_cast<const char*>(info.label), sizeof info.label);
}

class LabelAndKeyInfoTest : public KeyOperationFixture {
protected:
    static QLineEdit* field(QWidget* dialog, const char* name) {
        auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(name));
        EXPECT_NE(edit, nullptr) << name;
        return edit;
    }
    // In the label dialog: replaces the field's text by what an input method commits.
    static void typeLabel(QWidget* dialog, const QString& label) {
        // With the whole text selected, one Backspace empties the field, so an empty label leaves
        // it empty. The commit then inserts the label as one piece, which lets the tests put in
        // Chinese text, tabs and overlong text. sendEvent returns after the field has handled it,
        // so callers can check the dialog at once.
        QLineEdit* edit = field(dialog, "_labelValue");
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QInputMethodEvent commit;
        commit.setCommitString(label);
        QApplication::sendEvent(edit, &commit);
    }
    static QLabel* label(QWidget* dialog, const char* name) {
        auto* shown = dialog->findChild<QLabel*>(QLatin1String(name));
        EXPECT_NE(shown, nullptr) << name;
        return shown;
    }
    // Read from the key store, not from the window, so it shows what was really written, and it
    // also works once alpha has been pulled.
    std::string storedLabel() { return store.store().readKey("alpha").label; }
    // The row of the key with a label, before its reload as after it: the key's padding
    // blanks are not shown.
    static QString renamedRow(const QString& label) {
        return QStringLiteral("SN:%1  LABEL:%2").arg(QStringLiteral("SNalpha"), label);
    }
};

TEST_F(LabelAndKeyInfoTest, NewLabelShowsAtOnceAndReachesTheKey) {
    const uint32_t slot = showKey({.name = "alpha"});
    const QString label = QStringLiteral("网银标签");
    const QByteArray bytes = label.toUtf8();
    // The row as each fill of the key box shows it. The write itself makes the simulator
    // report a data change, so the reload may come at any time after it.
    QStringList rows;
    // Declared after rows and so destroyed before it, which ends the connections while the list
    // they write to still exists.
    QObject context;
    const auto recordRow = [&] {
        if (keyBox()->count() > 0) {
            rows << keyBox()->itemText(0);
        }
    };
    // A fill tells the box only what changed: a renamed row changes its data.
    QObject::connect(keyBox()->model(), &QAbstractItemModel::modelReset, &context, recordRow);
    QObject::connect(keyBox()->model(), &QAbstractItemModel::rowsInserted, &context, recordRow);
    QObject::connect(keyBox()->model(), &QAbstractItemModel::dataChanged, &context, recordRow);

    ModalDriver modals;
    modals
        .then([&](QWidget* dialog) {
            EXPECT_EQ(dialog->objectName(), QStringLiteral("ChangeLabel"));
            EXPECT_EQ(field(dialog, "_labelValue")->text(), QStringLiteral("Label alpha"));
            typeLabel(dialog, label);
            ModalDriver::click(dialog, "_done");
        })
        .then(expectMessage(
            joined("STR_ID_CHANGELABEL", "STR_ID_CHANGELABEL", "STR_ID_SUCCESS", " ")));
    QTest::mouseClick(button("mBtnChangeLabel"), Qt::LeftButton);
    ASSERT_TRUE(modals.waitForAll());

    // The row shows the new label at once and keeps it through the reload, without the
    // blanks the key pads it with (below).
    EXPECT_GE(rows.indexOf(renamedRow(label)), 0) << rows.join(QLatin1Char('|')).toStdString();
    // The reload may still be under way, so the final text is waited for, whereas the check above
    // accepts any recorded fill.
    WAIT_UNTIL(keyBox()->currentText() == renamedRow(label));
    EXPECT_EQ(storedLabel(), bytes.toStdString());
    // Four Chinese characters take 4 × 3 = 12 bytes in UTF-8, so a PKCS#11 client sees 20 blanks
    // after them. The key store gives the label without these blanks.
    EXPECT_EQ(Pkcs11TokenLabel(slot),
              bytes.toStdString() + std::string(32 - static_cast<size_t>(bytes.size()), ' '));
}

TEST_F(LabelAndKeyInfoTest, EmptyLabelKeepsTheDialogOpenAndCancelWritesNothing) {
    showKey({.name = "alpha"});

    ModalDriver modals;
    modals.then([&](QWidget* dialog) {
        typeLabel(dialog, QString());
        ModalDriver::click(dialog, "_done");
        // The click is handled before it returns, so a dialog that accepted the empty label would
        // be closed by now.
        EXPECT_TRUE(dialog->isVisible());
        ModalDriver::click(dialog, "_cancel");
        EXPECT_FALSE(dialog->isVisible());
    });
    QTest::mouseClick(button("mBtnChangeLabel"), Qt::LeftButton);
    ASSERT_TRUE(modals.waitForAll());
    EXPECT_EQ(storedLabel(), "Label alpha");
}

TEST_F(LabelAndKeyInfoTest, LabelDialogNamesTheKeyAndShowsTheLimit) {
    showKey({.name = "alpha"});

    ModalDriver modals;
    modals.then([&](QWidget* dialog) {
        // The wording is spelled out here, not fetched with text(), so the test also sees whether
        // the label and the serial number are filled into the right places.
        EXPECT_EQ(label(dialog, "_keyName")->text(),
                  QStringLiteral("UKey “Label alpha” (serial number SNalpha)"));
        // Ten characters of three UTF-8 bytes, such as Chinese ones, take 30 of the label's 32
        // bytes; an eleventh would need 33.
        EXPECT_EQ(label(dialog, "_labelLimit")->text(), QStringLiteral("up to 10 characters"));
        EXPECT_FALSE(label(dialog, "_labelProblem")->isVisible());
        ModalDriver::click(dialog, "_cancel");
    });
    QTest::mouseClick(button("mBtnChangeLabel"), Qt::LeftButton);
    ASSERT_TRUE(modals.waitForAll());
}

// What the key would refuse keeps the dialog open, says why and writes nothing.
TEST_F(LabelAndKeyInfoTest, LabelTheKeyWouldRefuseSaysWhy) {
    const struct {
        QString typed;
        const char* reason;
    } cases[] = {
        {QString(), "ChangeLabel_Windows_Empty"},
        {QStringLiteral("   "), "ChangeLabel_Windows_Blank"},
        {QStringLiteral("a\tb"), "ChangeLabel_Windows_Control"},
        {QStringLiteral("a\nb"), "ChangeLabel_Windows_Control"},
    };
    showKey({.name = "alpha"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ModalDriver modals;
        modals.then([&](QWidget* dialog) {
            typeLabel(dialog, c.typed);
            ModalDriver::click(dialog, "_done");
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(label(dialog, "_labelProblem")->isVisible());
            EXPECT_EQ(label(dialog, "_labelProblem")->text(), text(c.reason));
            ModalDriver::click(dialog, "_cancel");
        });
        QTest::mouseClick(button("mBtnChangeLabel"), Qt::LeftButton);
        ASSERT_TRUE(modals.waitForAll());
        EXPECT_EQ(storedLabel(), "Label alpha");
    }
}

TEST_F(LabelAndKeyInfoTest, PasteCutToTheLimitSaysSoAndBlanksAroundTheLabelGo) {
    showKey({.name = "alpha"});
    ModalDriver modals;
    modals.then([&](QWidget* dialog) {
        // Two blanks and eleven letters are 13 characters. The limit of 10 is applied with the
        // blanks counted, which leaves the blanks and A to H; I, J and K are lost.
        typeLabel(dialog, QStringLiteral("  ABCDEFGHIJK"));
        EXPECT_EQ(field(dialog, "_labelValue")->text(), QStringLiteral("  ABCDEFGH"));
        EXPECT_TRUE(label(dialog, "_labelProblem")->isVisible());
        EXPECT_EQ(label(dialog, "_labelProblem")->text(), text("ChangeLabel_Windows_Cut"));
        // The blanks go only when the label is taken over, so ABCDEFGH is stored, eight
        // characters, although trimming first would have made room for ten.
        ModalDriver::click(dialog, "_done");
    });
    modals.then(ModalDriver::accept);
    QTest::mouseClick(button("mBtnChangeLabel"), Qt::LeftButton);
    ASSERT_TRUE(modals.waitForAll());
    EXPECT_EQ(storedLabel(), "ABCDEFGH");
}

TEST_F(LabelAndKeyInfoTest, RefusedLabelLeavesTheRowAndTheKey) {
    showKey({.name = "alpha"});
    const QString row = keyBox()->currentText();
    // Set up once the window shows the key, so that row holds a label read without the fault.
    const TokenServiceFaults refused(TOKEN_PARAM_LABEL, 0xE0110004);

    ModalDriver modals;
    modals
        .then([&](QWidget* dialog) {
            // A label the dialog itself accepts, so the refusal comes from the token service and
            // shows in the outcome message.
            typeLabel(dialog, QStringLiteral("refused"));
            ModalDriver::click(dialog, "_done");
        })
        .then(
            expectMessage(joined("STR_ID_CHANGELABEL", "STR_ID_CHANGELABEL", "STR_ID_FAIL", " ")));
    QTest::mouseClick(button("mBtnChangeLabel"), Qt::LeftButton);
    ASSERT_TRUE(modals.waitForAll());

    EXPECT_EQ(keyBox()->currentText(), row);
    EXPECT_EQ(storedLabel(), "Label alpha");
}

TEST_F(LabelAndKeyInfoTest, PulledKeyEndsTheLabelDialogWithoutWritingAndSaysSo) {
    showKey({.name = "alpha"});

    ModalDriver modals;
    modals
        .then([&](QWidget* dialog) {
            typeLabel(dialog, QStringLiteral("too late"));
            pull("alpha");
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, kTimeoutMs));
        })
        .then(expectMessage(keyLeftMessage("STR_ID_CHANGELABEL", "alpha")));
    QTest::mouseClick(button("mBtnChangeLabel"), Qt::LeftButton);
    ASSERT_TRUE(modals.waitForAll());
    // The list follows the pull in its own time. The store keeps the key after the pull, so its
    // label can still be read.
    WAIT_UNTIL(keyBox()->count() == 0);
    EXPECT_EQ(storedLabel(), "Label alpha");
}

TEST_F(LabelAndKeyInfoTest, KeySwappedInTheSlotBeforeTheListFollowsKeepsItsLabel) {
    // In place before the first key is plugged. While it holds the events, the window keeps alpha
    // listed although beta is in the slot.
    DeviceEventHold events(kTimeoutMs);
    showKey({.name = "alpha"});
    createKey({.name = "beta"});
    ModalDriver modals;
    modals
        .then([&](QWidget* dialog) {
            typeLabel(dialog, QStringLiteral("for alpha"));
            // Swapped after the typing and before _done, so a write addressed by the slot alone
            // would reach beta.
            swapUnseen(events, "alpha", "beta");
            ModalDriver::click(dialog, "_done");
        })
        .then([&](QWidget* message) {
            // Released only with the message already up, so the swap was found without the event.
            events.release();
            expectMessage(keyLeftMessage("STR_ID_CHANGELABEL", "alpha"))(message);
        });
    QTest::mouseClick(button("mBtnChangeLabel"), Qt::LeftButton);
    ASSERT_TRUE(modals.waitForAll());
    EXPECT_EQ(store.store().readKey("beta").label, "Label beta");
    EXPECT_EQ(storedLabel(), "Label alpha");
}

TEST_F(LabelAndKeyInfoTest, KeyInformationShowsTriesAndTheWholeCapacity) {
    createKey({.name = "alpha"});
    store.store().modifyKey("alpha", [](ukeysim::VirtualKey& k) {
        k.remainingTries = 2;
        // The dialog shows the sum of both memories: 32768 + 65536 = 98304 bytes.
        k.totalPublicMemory = k.freePublicMemory = 32768;
        k.totalPrivateMemory = k.freePrivateMemory = 65536;
    });
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));

    ModalDriver modals;
    modals.then([&](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName(), QStringLiteral("ViewKeyInfo"));
        EXPECT_EQ(label(dialog, "keyName")->text(),
                  QStringLiteral("UKey “Label alpha” (serial number SNalpha)"));
        EXPECT_EQ(field(dialog, "labelValue")->text(), QStringLiteral("Label alpha"));
        EXPECT_EQ(field(dialog, "serialNumberValue")->text(), QStringLiteral("SNalpha"));
        EXPECT_EQ(field(dialog, "capabilityValue")->text(), QStringLiteral("98304 bytes"));
        EXPECT_EQ(field(dialog, "pinRetryCountValue")->text(), QStringLiteral("2"));
        ModalDriver::click(dialog, "done");
    });
    QTest::mouseClick(button("mBtnViewKeyInfo"), Qt::LeftButton);
    ASSERT_TRUE(modals.waitForAll());
}

TEST_F(LabelAndKeyInfoTest, KeyInformationShowsALongLabelFromItsStart) {
    // 5 + 22 + 4 = 31 bytes, within the 32 a label may have but beyond the ten characters the
    // label dialog takes, so it is written straight into the store.
    const std::string longLabel = "Start" + std::string(22, 'x') + "Tail";
    createKey({.name = "alpha"});
    store.store().modifyKey("alpha", [&](ukeysim::VirtualKey& k) { k.label = longLabel; });
    plug("alpha");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));

    ModalDriver modals;
    modals.then([&](QWidget* dialog) {
        QLineEdit* shown = field(dialog, "labelValue");
        EXPECT_TRUE(shown->text().startsWith(QLatin1String("Start")));
        // QLineEdit puts the cursor at the end when its text is set and scrolls there, which would
        // show Tail instead of Start in a narrow field.
        EXPECT_EQ(shown->cursorPosition(), 0);
        ModalDriver::click(dialog, "done");
    });
    QTest::mouseClick(button("mBtnViewKeyInfo"), Qt::LeftButton);
    ASSERT_TRUE(modals.waitForAll());
}

TEST_F(LabelAndKeyInfoTest, PulledKeyClosesTheKeyInformationAndSaysSo) {
    showKey({.name = "alpha"});

    ModalDriver modals;
    modals
        .then([&](QWidget* dialog) {
            // Nothing is pressed here: the pull alone has to close the dialog, and the second step
            // gets the message that follows.
            pull("alpha");
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, kTimeoutMs));
        })
        .then(expectMessage(keyLeftMessage("U_Windows_Caption", "alpha")));
    QTest::mouseClick(button("mBtnViewKeyInfo"), Qt::LeftButton);
    ASSERT_TRUE(modals.waitForAll());
}

TEST_F(LabelAndKeyInfoTest, FailedTriesQueryShowsTheCodeWithoutBlocking) {
    showKey({.name = "alpha"});
    const TokenServiceFaults failing(TOKEN_PARAM_PINATTR, 0x0000000A);

    // The handler is back before anyone answered the alert.
    window->btnViewKeyInfo();
    // Created only after the handler has returned; with a handler that waited for the answer, the
    // test would never get here to give it.
    ModalDriver modals;
    modals.then([&](QWidget* alert) {
        auto* box = qobject_cast<QMessageBox*>(alert);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), text("error"));
        // The code is shown as eight hexadecimal digits, so 0xA becomes 0000000A.
        EXPECT_EQ(box->informativeText(),
                  QStringLiteral("%1 %2 0000000A")
                      .arg(text("Vorudiv_Windows_View_Key_Info"), text("STR_ID_FAIL")));
        ModalDriver::accept(alert);
    });
    ASSERT_TRUE(modals.waitForAll());
}

}  // namespace
