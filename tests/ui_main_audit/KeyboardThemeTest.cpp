// The certificate table from the keyboard, Qt's own texts in the window's language, and the
// marks on a dark theme.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include "EnabledRecorder.h"
#include "KeyOpsFixture.h"
#include "ui/common/MarkColors.h"

namespace {

class KeyboardThemeTest : public KeyOpsFixture {
protected:
    void TearDown() override {
        QApplication::setPalette(QPalette());
        KeyOpsFixture::TearDown();
    }
    // demo1 alone: an RSA and an SM2 certificate.
    void openOnDemoKey(const char* lang) {
        XOVLocalized::SetValue(QLatin1String(lang), QStringLiteral("langId"), true);
        ukeysim({"demo", "--force"});
        ukeysim({"delete", "demo2"});
        ASSERT_NO_FATAL_FAILURE(openWindow(1));
        WAIT_UNTIL(certTable()->model()->rowCount() == 2);
    }
};

TEST_F(KeyboardThemeTest, EnterOrSpaceOnACertificateRowOpensIt) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey("1033"));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        QTableView* table = certTable();
        table->setFocus();
        table->setCurrentIndex(table->model()->index(1, 0));
        QString opened;
        ModalDriver modals;
        modals.then([&](QWidget* viewer) {
            opened = viewer->windowTitle();
            QTest::keyClick(viewer, Qt::Key_Escape);
        });
        QTest::keyClick(table, key);
        ASSERT_TRUE(modals.waitForAll()) << key;
        EXPECT_EQ(opened, text("Certificate_Windows_View_Cert", QStringLiteral("1033"))) << key;
        EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 1) << key;
    }
}

// A reload disables the buttons for a while; the focus stays on the one the user pressed, so
// a screen reader announces nothing.
TEST_F(KeyboardThemeTest, ListWorkLeavesTheFocusWhereItWas) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey("1033"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QPushButton* refresh = button("mBtnRefresh");
    refresh->setFocus(Qt::TabFocusReason);  // where the user tabbed to
    ASSERT_EQ(QApplication::focusWidget(), refresh);
    int focusChanges = 0;
    // Counts only while the count lives: the window closes after this body has returned.
    const QObject counting;
    QObject::connect(qApp, &QApplication::focusChanged, &counting, [&] { ++focusChanges; });
    const EnabledRecorder recorder("mBtnRefresh");
    QTest::keyClick(refresh, Qt::Key_Space);
    WAIT_UNTIL(recorder.sawDisabledThenEnabled());
    WAIT_UNTIL(certTable()->model()->rowCount() == 2);
    EXPECT_EQ(QApplication::focusWidget(), refresh);
    EXPECT_EQ(focusChanges, 0);
}

// Qt's standard buttons speak Chinese in the Chinese window.
TEST_F(KeyboardThemeTest, QtOwnTextsFollowTheWindowLanguage) {
    ASSERT_NO_FATAL_FAILURE(openOnDemoKey("2052"));
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("取消"));
}

// On a dark theme every mark keeps a contrast of 4.5:1 with what it is drawn on.
TEST_F(KeyboardThemeTest, MarksStayReadableOnADarkTheme) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    for (const QPalette& palette : {dark, QPalette(Qt::white)}) {
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base}) {
            const QColor background = palette.color(role);
            for (const MarkColors::Kind kind :
                 {MarkColors::Kind::Error, MarkColors::Kind::Warning, MarkColors::Kind::Good}) {
                EXPECT_GE(MarkColors::contrast(MarkColors::forBackground(kind, background),
                                               background),
                          4.5)
                    << background.name().toStdString();
            }
        }
    }

    QApplication::setPalette(dark);
    createKey({.name = "blocked", .certificates = 1});
    ukeysim({"set", "blocked", "--tries", "1"});
    plug("blocked");
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    auto* state = window->findChild<QLabel*>(QStringLiteral("pinStateLabel"));
    ASSERT_NE(state, nullptr);
    WAIT_UNTIL(!state->text().isEmpty());
    EXPECT_GE(MarkColors::contrast(state->palette().color(QPalette::WindowText),
                                   state->palette().color(QPalette::Window)),
              4.5)
        << state->text().toStdString();
}

}  // namespace
