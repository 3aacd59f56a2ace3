#include "app/InstanceBeacon.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <thread>

#include "wex/CTraceFileAndLineInfo.h"

namespace {

const char kSocketName[] = "org.ukeytool.UKeyTool.socket";

}  // namespace

InstanceBeacon::InstanceBeacon(QWidget* window, QObject* parent)
    : QObject(parent), m_window(window), m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath();
    // A socket left by an instance that crashed; the lock says no other instance runs.
    QLocalServer::removeServer(path);
    m_server->listen(path);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            socket->deleteLater();
        }
        raiseWindow();
    });
}

QString InstanceBeacon::socketPath() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime))) {
        return QDir(QString::fromLocal8Bit(runtime)).filePath(QLatin1String(kSocketName));
    }
    return QStringLiteral("/tmp/%1-%2").arg(QLatin1String(kSocketName)).arg(getuid());
}

bool InstanceBeacon::knock() {
    const QByteArray path = socketPath().toLocal8Bit();
    sockaddr_un address = {};
    if (static_cast<size_t>(path.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // The running instance takes the lock before its window listens: a start that comes
    // right after it knocks again for a while before it gives up.
    const auto deadline = std::chrono::steady_clock::now() + kKnockFor;
    while (!knockAt(address)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kKnockPause);
    }
    return true;
}

bool InstanceBeacon::knockAt(const sockaddr_un& address) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool reached =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return reached;
}

bool InstanceBeacon::isListening() const {
    return m_server->isListening();
}

void InstanceBeacon::raiseWindow() {
    WEX_TRACE(&g_MivraToolTrace, 3, "Second start: window brought to the front\n");
    // An open dialog stays on top of the window it belongs to.
    QWidget* target = QApplication::activeModalWidget();
    if (target == nullptr) {
        target = m_window;
    }
    target->show();
    target->setWindowState((target->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    target->raise();
    target->activateWindow();
    // Where the desktop refuses to hand over the focus, the window asks for attention.
    QApplication::alert(target);
}
