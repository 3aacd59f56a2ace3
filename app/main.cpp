#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "app/SingleInstance.h"

namespace {

int RunApplication(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    QObject::connect(&application, &QApplication::aboutToQuit,
                     [] { app::ReleaseLockFile(app::kLockFilePath); });
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("UKey Tool"));
    window.setCentralWidget(new QLabel(QStringLiteral("UKey Tool"), &window));
    window.resize(640, 480);
    window.show();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    return app::RunSingleInstance(app::kLockFilePath, argc, argv, RunApplication);
}
