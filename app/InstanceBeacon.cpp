#include "app/InstanceBeacon.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "wex/CTraceFileAndLineInfo.h"

namespace {

const char kSocketName[] = "org.ukeytool.UKeyTool.socket";
const char kTokenVariable[] = "XDG_ACTIVATION_TOKEN";
// A token comes from another process: printable ASCII of a bounded length, else none.
constexpr qsizetype kMaxTokenBytes = 255;

bool IsToken(const QByteArray& bytes) {
    return !bytes.isEmpty() && bytes.size() <= kMaxTokenBytes &&
           std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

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
            receive(socket);
        }
    });
}

void InstanceBeacon::receive(QLocalSocket* socket) {
    const auto answer = [this, socket] {
        if (socket->property("answered").toBool()) {
            return;
        }
        socket->setProperty("answered", true);
        const QByteArray token = socket->read(kMaxTokenBytes + 1);
        socket->deleteLater();
        raiseWindow(IsToken(token) ? token : QByteArray());
    };
    connect(socket, &QLocalSocket::disconnected, this, answer);
    if (socket->state() != QLocalSocket::ConnectedState) {
        answer();
    }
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
    const QByteArray given = qgetenv(kTokenVariable);
    const QByteArray token = IsToken(given) ? given : QByteArray();
    const auto deadline = std::chrono::steady_clock::now() + kKnockFor;
    while (!knockAt(address, token)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kKnockPause);
    }
    return true;
}

bool InstanceBeacon::knockAt(const sockaddr_un& address, const QByteArray& token) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool reached =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (reached && !token.isEmpty()) {
        // The instance raises its window all the same when the token does not arrive.
        (void)!send(fd, token.constData(), static_cast<size_t>(token.size()), MSG_NOSIGNAL);
    }
    close(fd);
    return reached;
}

bool InstanceBeacon::isListening() const {
    return m_server->isListening();
}

void InstanceBeacon::raiseWindow(const QByteArray& token) {
    WEX_TRACE(&g_MivraToolTrace, 3, "Second start: window brought to the front%s\n",
              token.isEmpty() ? "" : " with its activation token");
    // An open dialog stays on top of the window it belongs to.
    QWidget* target = QApplication::activeModalWidget();
    if (target == nullptr) {
        target = m_window;
    }
    target->show();
    target->setWindowState((target->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    target->raise();
    // Qt's Wayland client hands the compositor the token it finds in the environment when
    // it asks for activation; nothing started later may inherit it.
    if (!token.isEmpty()) {
        qputenv(kTokenVariable, token);
    }
    target->activateWindow();
    qunsetenv(kTokenVariable);
    // Where the desktop refuses to hand over the focus, the window asks for attention.
    QApplication::alert(target);
}
