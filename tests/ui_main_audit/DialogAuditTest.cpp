// Every dialog the window opens, walked like the window: on the demo key, in both languages
// (and at both scale factors through the suite's second CTest entry). Each modal dialog is
// audited where it stands and then left with Escape, so a dialog that ignores Escape fails.
#include <QDialog>

#include <functional>

#include "KeyOpsFixture.h"
#include "WidgetAudit.h"

namespace {

class DialogAuditTest : public KeyOpsFixture {
protected:
    // demo1 alone: an RSA and an SM2 certificate and a key pair without one; quick login on.
    void openOnDemoKey(const QString& lang) {
        XOVLocalized::SetValue(lang, QStringLiteral("langId"), true);
        quickLoginEnabled = true;
        ukeysim({"demo", "--force"});
        ukeysim({"delete", "demo2"});
        ASSERT_NO_FATAL_FAILURE(openWindow(1));
        WAIT_UNTIL(certTable()->model()->rowCount() == 2);
    }
    int rowOf(const QString& subject) const {
        const QAbstractItemModel* model = certTable()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == subject) {
                return row;
            }
        }
        ADD_FAILURE() << "no certificate of " << subject.toStdString();
        return -1;
    }

public:
    // Opens the case's dialog from the window.
    using Opener = std::function<void(DialogAuditTest&)>;

    void chooseCertificate(const char* subject) {
        certTable()->selectRow(rowOf(QString::fromUtf8(subject)));
    }
    void press(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Blocks the demo key's PIN and waits until the window offers the unblock.
    void blockPin() {
        store.store().modifyKey("demo1", [](ukeysim::VirtualKey& key) { key.remainingTries = 0; });
        WAIT_UNTIL(button("mBtnInit")->isEnabled());
    }
};

struct DialogCase {
    const char* name;
    DialogAuditTest::Opener open;
};

const DialogCase kDialogs[] = {
    {"ChangeLabel", [](DialogAuditTest& t) { t.press("mBtnChangeLabel"); }},
    {"ViewKeyInfo", [](DialogAuditTest& t) { t.press("mBtnViewKeyInfo"); }},
    {"ChangePinPad", [](DialogAuditTest& t) { t.press("mBtnChangePin"); }},
    {"QuickLogin", [](DialogAuditTest& t) { t.press("mBtnWebLogin"); }},
    {"RsaCertificateViewer",
     [](DialogAuditTest& t) {
         t.chooseCertificate("测试用户");
         t.press("mBtnViewCert");
     }},
    {"Sm2CertificateDetails",
     [](DialogAuditTest& t) {
         t.chooseCertificate("测试用户 SM2");
         t.press("mBtnViewCert");
     }},
    {"KeyStatusCheck", [](DialogAuditTest& t) { t.press("mBtnSysCheck"); }},
    {"UnblockPin",
     [](DialogAuditTest& t) {
         t.blockPin();
         t.press("mBtnInit");
     }},
    {"DeleteCertificateWarning",
     [](DialogAuditTest& t) {
         t.chooseCertificate("测试用户");
         t.press("mBtnDeleteCert");
     }},
};

class ModalDialogAuditTest
    : public DialogAuditTest,
      public testing::WithParamInterface<std::tuple<DialogCase, const char*>> {};

TEST_P(ModalDialogAuditTest, EveryControlIsNamedNoTextIsCutAndEscapeLeaves) {
    const auto& [dialog, langId] = GetParam();
    const QString lang = QLatin1String(langId);
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey(lang));

    QStringList problems;
    ModalDriver modals;
    modals.then([&](QWidget* modal) {
        // Focus lands where the dialog's activation puts it, which may come a little later.
        EXPECT_TRUE(QTest::qWaitFor([modal] { return modal->focusWidget() != nullptr; }));
        problems = WidgetAudit::findProblems(modal, lang);
        QWidget* focus = modal->focusWidget();
        QTest::keyClick(focus != nullptr ? focus : modal, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([modal] { return !modal->isVisible(); }))
            << "Escape left the dialog open";
    });
    dialog.open(*this);
    ASSERT_TRUE(modals.waitForAll());
    EXPECT_EQ(problems.join(QLatin1Char('\n')).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ModalDialogAuditTest,
                         testing::Combine(testing::ValuesIn(kDialogs),
                                          testing::Values("1033", "2052")),
                         [](const testing::TestParamInfo<ModalDialogAuditTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param);
                         });

// The system check window is not modal: it is audited beside the window.
class CheckWindowAuditTest : public DialogAuditTest,
                             public testing::WithParamInterface<const char*> {};

TEST_P(CheckWindowAuditTest, EveryControlIsNamedAndNoTextIsCut) {
    const QString lang = QLatin1String(GetParam());
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey(lang));
    window->btnSystemInfo();
    auto* check = window->findChild<QDialog*>(QStringLiteral("SysInfoWindowController"));
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(check));
    EXPECT_EQ(WidgetAudit::findProblems(check, lang).join(QLatin1Char('\n')).toStdString(), "");
    check->close();
}

INSTANTIATE_TEST_SUITE_P(Languages, CheckWindowAuditTest, testing::Values("1033", "2052"));

}  // namespace
