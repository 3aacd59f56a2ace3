#include "app/QuitSignals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace {

// [0] written by the handler, [1] read by the event loop; open for the life of the process.
int g_signalPipe[2] = {-1, -1};

}  // namespace

void QuitSignals::install() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        return;  // the signals keep their default action
    }
    struct sigaction action = {};
    action.sa_handler = &QuitSignals::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signalNumber, &action, nullptr);
    }
}

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (g_signalPipe[1] < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitSignals::quitFromLoop);
}

void QuitSignals::onSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe already has a quit pending.
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[0], &byte, 1);
    errno = savedErrno;
}

void QuitSignals::quitFromLoop() {
    char bytes[16];
    while (read(g_signalPipe[1], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
}
