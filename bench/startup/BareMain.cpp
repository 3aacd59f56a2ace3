// The reference window of the start-up pairs as a program of its own that links Qt Widgets
// only: a main window of the tool's size with a table of ROWS rows, shown from the event
// loop as the tool's window is. Usage: bare_window ROWS
#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <memory>

#include "bench/startup/BareWindow.h"

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 0;
    // The application sees the program name only.
    int appArgc = 1;
    QApplication application(appArgc, argv);
    std::unique_ptr<BareWindow> window;
    QTimer::singleShot(0, [&window, rows] {
        window = std::make_unique<BareWindow>(rows);
        window->show();
    });
    return QApplication::exec();
}
