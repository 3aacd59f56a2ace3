// Helpers of the PIN pad tests: one offscreen QApplication with its settings in a
// throw-away folder, and a way to act on a modal dialog while the code under test is
// blocked in it.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>

inline QApplication& TestApp() {
    static QTemporaryDir config;
    static int argc = 1;
    static char name[] = "pinpad_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs action on the first modal widget that shows up and closes it if the action did not;
// the caller then enters the modal loop (the pad's exec) that this timer fires in.
inline void WhenModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer(&TestApp());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(modal);
        // A dialog the action failed to close would block the test for good.
        if (modal->isVisible()) {
            modal->close();
        }
    });
    timer->start();
}

#ifdef PINPAD_LIBRARY
#include <dlfcn.h>

#include "contract/PinpadRecords.h"

// The pad library of the test program, opened once with its entry points looked up; null
// entries when it cannot be opened.
struct PadLibrary {
    decltype(&Pinpad_Indicator) indicator = nullptr;
    decltype(&Pinpad_Param) param = nullptr;
    decltype(&Pinpad_ShowDialog) showDialog = nullptr;
    void* handle = nullptr;

    static const PadLibrary& get() {
        static const PadLibrary library = [] {
            PadLibrary opened;
            opened.handle = dlopen(PINPAD_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            if (opened.handle != nullptr) {
                opened.indicator = reinterpret_cast<decltype(&Pinpad_Indicator)>(
                    dlsym(opened.handle, "Pinpad_Indicator"));
                opened.param =
                    reinterpret_cast<decltype(&Pinpad_Param)>(dlsym(opened.handle, "Pinpad_Param"));
                opened.showDialog = reinterpret_cast<decltype(&Pinpad_ShowDialog)>(
                    dlsym(opened.handle, "Pinpad_ShowDialog"));
            }
            return opened;
        }();
        return library;
    }
};
#endif
