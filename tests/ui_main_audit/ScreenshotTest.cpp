// The AppStream screenshots, made afresh by every run so they never go stale: the window and
// two dialogs on the demo key, in both languages, into <build>/screenshots. Made on the X
// server of the tests' run at scale factor 1, with the fonts a desktop has.
#include <QDir>
#include <QGuiApplication>
#include <QTabWidget>

#include "KeyOpsFixture.h"

namespace {

class ScreenshotTest : public KeyOpsFixture, public testing::WithParamInterface<const char*> {
protected:
    static bool save(QWidget* widget, const QString& name) {
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        return widget->grab().save(
            QStringLiteral(SCREENSHOT_DIR "/%1-%2.png").arg(name, QLatin1String(GetParam())));
    }
    void shootDialog(const char* buttonName, const QString& name) {
        bool saved = false;
        ModalDriver modals;
        modals.then([&](QWidget* dialog) {
            saved = save(dialog, name);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::mouseClick(button(buttonName), Qt::LeftButton);
        ASSERT_TRUE(modals.waitForAll());
        EXPECT_TRUE(saved) << name.toStdString();
    }
};

TEST_P(ScreenshotTest, WindowAndTwoDialogs) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        qEnvironmentVariableIntValue("QT_SCALE_FACTOR") > 1) {
        GTEST_SKIP();
    }
    XOVLocalized::SetValue(QLatin1String(GetParam()), QStringLiteral("langId"), true);
    ukeysim({"demo", "--force"});
    ukeysim({"delete", "demo2"});
    ASSERT_NO_FATAL_FAILURE(openWindow(1));
    WAIT_UNTIL(certTable()->model()->rowCount() == 2);
    window->resize(window->minimumSizeHint().expandedTo(QSize(900, 560)));
    window->findChild<QTabWidget*>(QStringLiteral("tabView"))->setCurrentIndex(1);
    EXPECT_TRUE(save(window.get(), QStringLiteral("main")));
    ASSERT_NO_FATAL_FAILURE(shootDialog("mBtnChangeLabel", QStringLiteral("label")));
    certTable()->selectRow(0);
    ASSERT_NO_FATAL_FAILURE(shootDialog("mBtnViewCert", QStringLiteral("certificate")));
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenshotTest, testing::Values("1033", "2052"));

}  // namespace
