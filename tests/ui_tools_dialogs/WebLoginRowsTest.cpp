// The check window's web login rows with the tool's own program behind them: a browser that
// cannot use the key keeps the result from passing, and the window's set-up changes that.
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>

#include "MainWindowFixture.h"
#include "contract/XOVLocalized.h"
#include "ui/tools/SysInfoWindowController.h"
#include "ui/tools/WebLoginCheck.h"

namespace {

// Runs the web login check with the real tool program and a new, empty home directory, so the
// browser set-up found and changed is that of the test. HOME and the program are settings of the
// whole process; SetUp() changes them and TearDown() puts them back. The test waits for the first
// results, presses the set-up button, closes the message and then expects the browser row and the
// overall result to have changed.
class WebLoginRowsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        char pattern[] = "/tmp/web-login-home-XXXXXX";
        // mkdtemp() writes the real name over the X characters, so the pattern must be a writable
        // array, and it holds the path of the new directory afterwards.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_home = pattern;
        // Copied into a string, because the text that getenv() points to may change with the next
        // setenv().
        m_oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
        ::setenv("HOME", pattern, 1);
        WebLoginCheck::setProgram(QStringLiteral(UKEYTOOL_PROGRAM));
    }
    void TearDown() override {
        WebLoginCheck::setProgram(QString());
        ::setenv("HOME", m_oldHome.c_str(), 1);
        std::error_code error;
        // With an error code remove_all() does not throw, so the base class is still torn down if
        // a file cannot be deleted.
        std::filesystem::remove_all(m_home, error);
        MainWindowFixture::TearDown();
    }

    // Searches by name, since the web login rows have no fixed number here; the first match
    // counts. A missing row gives a text that names it.
    static QString status(QDialog* check, const QString& name) {
        const QAbstractItemModel* model =
            check->findChild<QAbstractItemView*>(QStringLiteral("tableView"))->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == name) {
                return model->index(row, 1).data().toString();
            }
        }
        return QStringLiteral("<no row %1>").arg(name);
    }

    std::filesystem::path m_home;
    std::string m_oldHome;
};

TEST_F(WebLoginRowsTest, NoBrowserReadyIsNotPassedUntilTheSetUpRan) {
    createKey({"web"});
    plug("web");
    openWindow(1);
    window->btnSystemInfo();
    auto* controller = window->findChild<SysInfoWindowController*>();
    ASSERT_NE(controller, nullptr);
    QDialog* check = window->findChild<QDialog*>(QStringLiteral("SysInfoWindowController"));
    ASSERT_NE(check, nullptr);
    // Browsers and module have separate flags, so both are awaited before a row is read.
    // qWaitFor() keeps events running, which the results need to arrive.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller->webLogin().hasBrowsers() && controller->webLogin().hasModule(); },
        20000));
    // The key alone would pass; the browser that is not ready holds back the overall result.
    EXPECT_EQ(status(check, text("STR_CHECK_LIST_ITEM6")), text("Dlg_SysCheck_No_Browser"));
    EXPECT_EQ(status(check, text("WebLogin_Item_Chromium")), text("WebLogin_Not_Ready"));
    EXPECT_EQ(status(check, text("WebLogin_Item_Tls13")), text("WebLogin_Tls13_Ready"));

    check->findChild<QPushButton*>(QStringLiteral("setUpBrowsersButton"))->click();
    QMessageBox* shown = nullptr;
    // The lambda stores the message box it finds in shown, so the pointer is set once the wait
    // succeeds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (shown = check->findChild<QMessageBox*>()) != nullptr; }, 20000));
    EXPECT_TRUE(shown->text().contains(text("WebLogin_Added"))) << shown->text().toStdString();
    EXPECT_TRUE(shown->text().contains(text("WebLogin_Restart")));
    shown->accept();
    // The rows are read when no check is running any more, so they show the state after the
    // set-up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->webLogin().isRunning(); }, 20000));
    EXPECT_EQ(status(check, text("WebLogin_Item_Chromium")), text("WebLogin_Ready"));
    EXPECT_EQ(status(check, text("STR_CHECK_LIST_ITEM6")), text("Dlg_SysCheck_Success"));
    EXPECT_TRUE(controller->webLogin().reportText().contains(QLatin1String("registered")));
}

}  // namespace
