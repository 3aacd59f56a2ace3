#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest/QTest>

#include "../pinpad_support/PinpadTestSupport.h"
#include "BuildConfig.h"
#include "app/AppDelegate.h"
#include "app/InstanceBeacon.h"
#include "app/MainMenu.h"
#include "app/SingleInstance.h"
#include "contract/XOVLocalized.h"
#include "ui/main/MivraToolsController.h"

namespace {

// Writes a launcher that exits with the given status, standing in for pkexec.
QString FakeLauncher(const QTemporaryDir& dir, int status) {
    // The status is part of the name, so launchers for 126 and 1 can lie side by side in one
    // directory.
    const QString path = dir.filePath(QStringLiteral("launcher%1").arg(status));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(status).toUtf8());
    file.close();
    // Without the execute permission the script could not be started, and every restart would look
    // like a failed one.
    file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    return path;
}

// Gives each test its own directories and a held lock, so that tests share neither files nor a
// lock path.
class AppDelegateTest : public testing::Test {
protected:
    void SetUp() override {
        TestApp();
        qputenv("UKEYSIM_HOME", m_store.path().toLocal8Bit());
        // The beacon's socket stays inside the test, away from a running tool's.
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
        m_lockPath = m_dir.filePath(QStringLiteral("ToolApp.lock"));
        // The delegate under test does not get the lock from SetUp's caller but finds it already
        // held by this process, as it would after a normal start.
        ASSERT_TRUE(app::AcquireLockFile(m_lockPath.toLocal8Bit().constData()));
    }
    // This also runs after tests in which the delegate has already released the lock and the file
    // is gone.
    void TearDown() override { app::ReleaseLockFile(m_lockPath.toLocal8Bit().constData()); }

    AppDelegate::Settings Settings(int launcherStatus) const {
        // The last entry is the program to start again after a restart. /bin/true ends at once, so
        // tests that don't look at it are left undisturbed.
        return {m_lockPath, FakeLauncher(m_dir, launcherStatus), QStringLiteral("/bin/true")};
    }

    // Holds the lock file, the scripts and the beacon's socket, while m_store is the simulator's
    // home. Both are deleted with the fixture, after TearDown.
    QTemporaryDir m_dir;
    QTemporaryDir m_store;
    QString m_lockPath;
};

}  // namespace

TEST_F(AppDelegateTest, LaunchShowsTheWindowWithTheMenuAndQuittingRemovesTheLockFile) {
    AppDelegate delegate(Settings(0));
    delegate.applicationDidFinishLaunching();
    MivraToolsController* window = delegate.mivraToolsController();
    ASSERT_NE(window, nullptr);
    // Shown from the event loop, once what was queued while it was built has run.
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([window] { return window->isVisible(); }));
    // The window icon is the desktop entry's, pre-rendered up to 128 pixels, and decoded
    // while the window is built.
    EXPECT_EQ(QApplication::desktopFileName(), QStringLiteral("org.ukeytool.UKeyTool"));
    EXPECT_TRUE(QTest::qWaitFor([window] { return !window->windowIcon().isNull(); }));
    EXPECT_EQ(window->windowIcon().pixmap(QSize(128, 128)).size(), QSize(128, 128));
    EXPECT_EQ(window->windowIcon().pixmap(QSize(16, 16)).size(), QSize(16, 16));
    ASSERT_NE(qobject_cast<MainMenu*>(window->menuBar()), nullptr);

    // Closing the last window ends the application, which releases the lock.
    QTimer::singleShot(0, window, &QWidget::close);
    QApplication::exec();
    EXPECT_FALSE(QFile::exists(m_lockPath));
}

// The menu speaks the window's language and follows it; F1 shows the About tab and Ctrl+Q
// quits.
TEST_F(AppDelegateTest, MenuIsInTheCurrentLanguageWithItsShortcuts) {
    const auto menuTexts = [](const MainMenu& menu) {
        return QStringList{menu.actions().first()->text(), menu.aboutItem()->text(),
                           menu.quitItem()->text(), menu.exitItem()->text()};
    };
    const auto tableTexts = [](const char* lang) {
        QStringList texts;
        for (const char* key : {"Menu_Application", "Menu_About", "Menu_Repair", "Menu_Quit"}) {
            texts << XOVLocalized::localizedStringForKey(QLatin1String(key), QLatin1String(lang));
        }
        return texts;
    };
    XOVLocalized::SetValue(QStringLiteral("2052"), QStringLiteral("langId"), true);
    AppDelegate delegate(Settings(0));
    delegate.applicationDidFinishLaunching();
    MivraToolsController* window = delegate.mivraToolsController();
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* menu = qobject_cast<MainMenu*>(window->menuBar());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(*menu), tableTexts("2052"));
    EXPECT_EQ(menu->aboutItem()->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(menu->exitItem()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    auto* languageBox = window->findChild<QComboBox*>(QStringLiteral("cboxLanguage"));
    const int english = static_cast<int>(
        XOVLocalized::languages(QStringLiteral("LanguageId")).indexOf(QStringLiteral("1033")));
    languageBox->setCurrentIndex(english);
    emit languageBox->activated(english);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menuTexts(*menu) == tableTexts("1033"); }))
        << menuTexts(*menu).join(QLatin1Char('|')).toStdString();

    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabView"));
    QTest::keyClick(window, Qt::Key_F1);
    EXPECT_EQ(tabs->currentWidget()->objectName(), QStringLiteral("TABLE_ABOUT"));
    // The about texts can be selected, for copying the version, once their page is shown.
    for (const QLabel* text : tabs->currentWidget()->findChildren<QLabel*>()) {
        EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse)
            << text->objectName().toStdString();
    }

    QTimer::singleShot(0, window,
                       [window] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); });
    QApplication::exec();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QFile::exists(m_lockPath));
}

TEST_F(AppDelegateTest, KnockFromASecondStartBringsTheMinimizedWindowBack) {
    AppDelegate delegate(Settings(0));
    delegate.applicationDidFinishLaunching();
    MivraToolsController* window = delegate.mivraToolsController();
    window->showMinimized();
    // The knock comes from the same process but takes the way a second start would. The window can
    // react only when events are processed, which qWaitFor does.
    ASSERT_TRUE(InstanceBeacon::knock());
    EXPECT_TRUE(QTest::qWaitFor([window] { return !window->isMinimized(); }));
    window->hide();
}

TEST_F(AppDelegateTest, TerminatingAfterTheLockFileWentAwayStillEnds) {
    AppDelegate delegate(Settings(0));
    // The file disappears before the delegate gets to remove it, and ending must cope with that.
    QFile::remove(m_lockPath);
    delegate.applicationWillTerminate();
    EXPECT_FALSE(QFile::exists(m_lockPath));
}

TEST_F(AppDelegateTest, GoneDelegateLeavesNoStartWorkRunningForTheExit) {
    // What the delegate started on the pool must not outlive it: the process may end right
    // after, and its exit then pulls the libraries from under the work. The pool's thread
    // may still be leaving the finished work's runnable, so that part gets a moment.
    { AppDelegate delegate(Settings(0)); }
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(100));
}

TEST_F(AppDelegateTest, AnInstanceWithoutTheLockNeverRemovesTheLockFile) {
    AppDelegate::Settings settings = Settings(0);
    // The lock taken in SetUp is on ToolApp.lock. Other.lock merely exists and this process holds
    // no lock on it, so the delegate has no right to delete it.
    settings.lockPath = m_dir.filePath(QStringLiteral("Other.lock"));
    QFile(settings.lockPath).open(QIODevice::WriteOnly);
    AppDelegate delegate(settings);
    delegate.applicationWillTerminate();
    EXPECT_TRUE(QFile::exists(settings.lockPath));
}

TEST_F(AppDelegateTest, FailedOrCancelledRestartSaysSoInTheWindowsLanguage) {
    struct Case {
        const char* lang;
        int status;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"2052", 126, "通信修复", "通信修复 失败"},
        {"2052", 1, "通信修复", "通信修复 失败"},
        {"1033", 126, "Repair Key Communication", "Repair Key Communication failed."},
    };
    for (const Case& c : cases) {
        XOVLocalized::SetValue(QLatin1String(c.lang), QStringLiteral("langId"), true);
        AppDelegate delegate(Settings(c.status));
        delegate.applicationDidFinishLaunching();
        QString shownTitle;
        QString shownText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            shownTitle = box->windowTitle();
            shownText = box->text();
            icon = box->icon();
            box->accept();
        });
        delegate.menuRestartMonitor();
        const int status = c.status;
        EXPECT_EQ(shownTitle, QString::fromUtf8(c.title)) << status;
        EXPECT_EQ(shownText, QString::fromUtf8(c.text)) << status;
        EXPECT_EQ(icon, QMessageBox::Critical) << status;
        EXPECT_TRUE(delegate.mivraToolsController()->isVisible()) << "the tool keeps running";
        delegate.mivraToolsController()->hide();
    }
}

TEST_F(AppDelegateTest, SuccessfulRestartQuitsReleasesTheLockAndStartsTheToolAgain) {
    const QString started = m_dir.filePath(QStringLiteral("started"));
    const QString relaunch = m_dir.filePath(QStringLiteral("relaunch"));
    QFile script(relaunch);
    script.open(QIODevice::WriteOnly);
    // The script leaves a file behind as proof that the relaunch program was really run.
    script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(started).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

    AppDelegate::Settings settings = Settings(0);
    settings.relaunchProgram = relaunch;
    AppDelegate delegate(settings);
    delegate.applicationDidFinishLaunching();
    // A successful restart quits the application, so it has to be triggered from within the loop.
    QTimer::singleShot(0, &delegate, &AppDelegate::menuRestartMonitor);
    QApplication::exec();
    EXPECT_FALSE(QFile::exists(m_lockPath));
    // The new program runs on its own after exec() has returned, so its file may appear late; ten
    // seconds are allowed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, 10000));
}
