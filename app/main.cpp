#include <QApplication>
#include <QTimer>

#include "BuildConfig.h"
#include "app/AppDelegate.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"

namespace {

int RunApplication(int argc, char** argv) {
    QApplication application(argc, argv);
    const QuitSignals quitSignals;
    QApplication::setApplicationVersion(QString::fromLatin1(buildconfig::kVersion));
    AppDelegate delegate({QString::fromLatin1(app::kLockFilePath),
                          QString::fromLocal8Bit(buildconfig::kPkexecPath),
                          QCoreApplication::applicationFilePath()});
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    QuitSignals::install();
    return app::RunSingleInstance(app::kLockFilePath, argc, argv, RunApplication);
}
