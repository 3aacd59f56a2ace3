#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include "../pinpad_support/PinpadTestSupport.h"
#include "BuildConfig.h"
#include "app/AppDelegate.h"
#include "app/MainMenu.h"
#include "app/SingleInstance.h"
#include "contract/XOVLocalized.h"
#include "ui/main/MivraToolsController.h"

namespace {

// Writes a launcher that exits with the given status, standing in for pkexec.
QString FakeLauncher(const QTemporaryDir& dir, int status) {
    const QString path = dir.filePath(QStringLiteral("launcher%1").arg(status));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(status).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    return path;
}

class AppDelegateTest : public testing::Test {
protected:
    void SetUp() override {
        TestApp();
        qputenv("UKEYSIM_HOME", m_store.path().toLocal8Bit());
        m_lockPath = m_dir.filePath(QStringLiteral("ToolApp.lock"));
        ASSERT_TRUE(app::AcquireLockFile(m_lockPath.toLocal8Bit().constData()));
    }
    void TearDown() override { app::ReleaseLockFile(m_lockPath.toLocal8Bit().constData()); }

    AppDelegate::Settings Settings(int launcherStatus) const {
        return {m_lockPath, FakeLauncher(m_dir, launcherStatus), QStringLiteral("/bin/true")};
    }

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
    EXPECT_TRUE(window->isVisible());
    // The window icon is the desktop entry's, pre-rendered up to 128 pixels.
    EXPECT_EQ(QApplication::desktopFileName(), QStringLiteral("org.ukeytool.UKeyTool"));
    EXPECT_EQ(window->windowIcon().pixmap(QSize(128, 128)).size(), QSize(128, 128));
    EXPECT_EQ(window->windowIcon().pixmap(QSize(16, 16)).size(), QSize(16, 16));
    auto* menu = qobject_cast<MainMenu*>(window->menuBar());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->aboutItem()->text(), QStringLiteral("about"));
    EXPECT_EQ(menu->quitItem()->text(), QString::fromUtf16(u"通信修复"));

    // Closing the last window ends the application, which releases the lock.
    QTimer::singleShot(0, window, &QWidget::close);
    QApplication::exec();
    EXPECT_FALSE(QFile::exists(m_lockPath));
}

TEST_F(AppDelegateTest, TerminatingAfterTheLockFileWentAwayStillEnds) {
    AppDelegate delegate(Settings(0));
    QFile::remove(m_lockPath);
    delegate.applicationWillTerminate();
    EXPECT_FALSE(QFile::exists(m_lockPath));
}

TEST_F(AppDelegateTest, AnInstanceWithoutTheLockNeverRemovesTheLockFile) {
    AppDelegate::Settings settings = Settings(0);
    settings.lockPath = m_dir.filePath(QStringLiteral("Other.lock"));
    QFile(settings.lockPath).open(QIODevice::WriteOnly);
    AppDelegate delegate(settings);
    delegate.applicationWillTerminate();
    EXPECT_TRUE(QFile::exists(settings.lockPath));
}

TEST_F(AppDelegateTest, FailedOrCancelledRestartShowsTheRepairFailureInChinese) {
    const QString lang = QStringLiteral("2052");
    const QString title =
        XOVLocalized::localizedStringForKey(QStringLiteral("STR_ID_REPAIE_COMM"), lang);
    const QString text = QStringLiteral("%1 %2").arg(
        title, XOVLocalized::localizedStringForKey(QStringLiteral("STR_ID_FAIL"), lang));
    for (const int status : {126, 1}) {
        AppDelegate delegate(Settings(status));
        delegate.applicationDidFinishLaunching();
        QString shownTitle;
        QString shownText;
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            shownTitle = box->windowTitle();
            shownText = box->text();
            box->accept();
        });
        delegate.menuRestartMonitor();
        EXPECT_EQ(shownTitle, title) << status;
        EXPECT_EQ(shownText, text) << status;
        EXPECT_TRUE(delegate.mivraToolsController()->isVisible()) << "the tool keeps running";
        delegate.mivraToolsController()->hide();
    }
}

TEST_F(AppDelegateTest, SuccessfulRestartQuitsReleasesTheLockAndStartsTheToolAgain) {
    const QString started = m_dir.filePath(QStringLiteral("started"));
    const QString relaunch = m_dir.filePath(QStringLiteral("relaunch"));
    QFile script(relaunch);
    script.open(QIODevice::WriteOnly);
    script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(started).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

    AppDelegate::Settings settings = Settings(0);
    settings.relaunchProgram = relaunch;
    AppDelegate delegate(settings);
    delegate.applicationDidFinishLaunching();
    QTimer::singleShot(0, &delegate, &AppDelegate::menuRestartMonitor);
    QApplication::exec();
    EXPECT_FALSE(QFile::exists(m_lockPath));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, 10000));
}
