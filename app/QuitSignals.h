// Ends the application the orderly way on SIGTERM, SIGINT and SIGHUP (a desktop logout,
// Ctrl-C in a terminal): the handler only writes a byte to a pipe, and the event loop calls
// QCoreApplication::quit, so aboutToQuit runs and the lock is released as at a normal quit.
#pragma once

#include <QObject>

class QuitSignals : public QObject {
public:
    // Catches the signals from now on, for the rest of the process. Called first in main,
    // before the lock is taken, so that a signal that comes early waits for the event loop
    // instead of ending the process with the lock file left behind.
    static void install();

    // Quits the application for every signal caught, also one caught before; created after
    // the application object.
    explicit QuitSignals(QObject* parent = nullptr);

private:
    static void onSignal(int signalNumber);
    static void quitFromLoop();
};
