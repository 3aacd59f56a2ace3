// GoogleTest main with the QApplication that widgets need.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Test listing runs the program outside the test environment too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
