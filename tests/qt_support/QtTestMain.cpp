// GoogleTest main with the QApplication that widgets need. Without a platform asked for,
// the widgets run offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <openssl/crypto.h>

int main(int argc, char** argv) {
    // OpenSSL's clean-up at exit drops every thread's error state, also those of the device
    // watcher and module waiter threads that still run then: the leak check would report
    // them.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    // Also when CTest lists the tests, before any environment of the test run applies.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Settings (the stored language) go to Qt's test location under a home folder of this
    // process alone: test programs running side by side would otherwise share them.
    const QTemporaryDir home;
    if (!home.isValid()) {
        return 1;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
