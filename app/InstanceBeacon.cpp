#include "app/InstanceBeacon.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "wex/CTraceFileAndLineInfo.h"

namespace {

const char kSocketName[] = "org.ukeytool.UKeyTool.socket";
// The user's own folder where the session has no runtime folder; the user's id follows.
const char kOwnFolderPrefix[] = "/tmp/org.ukeytool.UKeyTool-";
const char kTokenVariable[] = "XDG_ACTIVATION_TOKEN";
// A token comes from another process: printable ASCII of a bounded length, else none.
constexpr qsizetype kMaxTokenBytes = 255;
constexpr int kBacklog = 16;
// A running instance too busy to take a knock holds the knocking start this long at most.
constexpr timeval kKnockTimeout = {1, 0};

bool IsToken(const QByteArray& bytes) {
    return !bytes.isEmpty() && bytes.size() <= kMaxTokenBytes &&
           std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// A folder that only this user can enter; a link planted in its place is none.
bool IsPrivateFolder(const std::string& path) {
    struct stat info = {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

std::string PrivateFolder() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
        return runtime;
    }
    const std::string own = kOwnFolderPrefix + std::to_string(getuid());
    (void)mkdir(own.c_str(), 0700);
    return IsPrivateFolder(own) ? own : std::string();
}

bool ToAddress(const std::string& path, sockaddr_un* address) {
    *address = {};
    if (path.empty() || path.size() >= sizeof(address->sun_path)) {
        return false;
    }
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

const sockaddr* AsSockaddr(const sockaddr_un& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

// A listening socket at the address that only this user may open, and its file; -1, with
// the reason traced, when it cannot be made.
int ListenAt(const sockaddr_un& address, struct stat* made) {
    const char* path = address.sun_path;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool bound = fd >= 0 && bind(fd, AsSockaddr(address), sizeof address) == 0;
    if (bound && chmod(path, 0600) == 0 && listen(fd, kBacklog) == 0 && lstat(path, made) == 0) {
        return fd;
    }
    WEX_TRACE(&g_MivraToolTrace, 3, "No socket for a second start at %s: %s\n", path,
              strerror(errno));
    if (bound) {
        unlink(path);
    }
    if (fd >= 0) {
        close(fd);
    }
    return -1;
}

std::optional<uid_t> PeerUid(int fd) {
    ucred peer = {};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
        return std::nullopt;
    }
    return peer.uid;
}

// Reads what has arrived of a knock; true once the knock has said all, said more than a
// token holds, or failed.
bool ReadSome(int fd, QByteArray* said) {
    char buffer[kMaxTokenBytes + 1];
    for (;;) {
        const size_t room = sizeof buffer - static_cast<size_t>(said->size());
        const ssize_t got = recv(fd, buffer, room, 0);
        if (got > 0) {
            said->append(buffer, got);
            if (said->size() > kMaxTokenBytes) {
                return true;
            }
        } else if (got == 0) {
            return true;
        } else if (errno != EINTR) {
            return errno != EAGAIN && errno != EWOULDBLOCK;
        }
    }
}

}  // namespace

InstanceBeacon::InstanceBeacon(QWidget* window, QObject* parent)
    : QObject(parent), m_window(window) {
    listen();
}

InstanceBeacon::~InstanceBeacon() {
    for (const std::unique_ptr<Knock>& knock : m_knocks) {
        knock->notifier.reset();
        close(knock->fd);
    }
    if (m_fd < 0) {
        return;
    }
    m_listener.reset();
    close(m_fd);
    // A later instance may have made its own socket here once this one let go of the lock.
    struct stat named = {};
    if (lstat(m_path.c_str(), &named) == 0 && named.st_dev == m_fileDevice &&
        named.st_ino == m_fileInode) {
        unlink(m_path.c_str());
    }
}

void InstanceBeacon::listen() {
    m_path = socketPath();
    sockaddr_un address = {};
    if (!ToAddress(m_path, &address)) {
        WEX_TRACE(&g_MivraToolTrace, 3, "No socket for a second start: no folder of its own\n");
        return;
    }
    // A socket left by an instance that was killed; the lock says no other instance runs.
    (void)unlink(m_path.c_str());
    struct stat made = {};
    m_fd = ListenAt(address, &made);
    if (m_fd < 0) {
        return;
    }
    m_fileDevice = made.st_dev;
    m_fileInode = made.st_ino;
    m_listener = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_listener.get(), &QSocketNotifier::activated, this, &InstanceBeacon::acceptKnocks);
}

void InstanceBeacon::acceptKnocks() {
    int fd = -1;
    while ((fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
        // Another user's start never raises this user's window, whoever opened the way.
        if (PeerUid(fd) != getuid()) {
            WEX_TRACE(&g_MivraToolTrace, 3, "Second start refused: not of this user\n");
            close(fd);
            continue;
        }
        auto knock = std::make_unique<Knock>(
            Knock{fd, {}, std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)});
        connect(knock->notifier.get(), &QSocketNotifier::activated, this,
                [this, heard = knock.get()] { readKnock(heard); });
        m_knocks.push_back(std::move(knock));
    }
}

void InstanceBeacon::readKnock(Knock* knock) {
    if (!ReadSome(knock->fd, &knock->said)) {
        return;
    }
    const QByteArray token = IsToken(knock->said) ? knock->said : QByteArray();
    // The notifier is inside its own signal: it goes once that has returned, or with the
    // beacon.
    QSocketNotifier* notifier = knock->notifier.release();
    notifier->setEnabled(false);
    notifier->setParent(this);
    notifier->deleteLater();
    close(knock->fd);
    m_knocks.erase(
        std::find_if(m_knocks.begin(), m_knocks.end(),
                     [knock](const std::unique_ptr<Knock>& k) { return k.get() == knock; }));
    raiseWindow(token);
}

std::string InstanceBeacon::socketPath() {
    const std::string folder = PrivateFolder();
    return folder.empty() ? folder : folder + '/' + kSocketName;
}

bool InstanceBeacon::knock() {
    sockaddr_un address = {};
    if (!ToAddress(socketPath(), &address)) {
        return false;
    }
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
    // Bounds both the connect, while the instance's queue is full, and the send.
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kKnockTimeout, sizeof kKnockTimeout);
    const bool reached = ::connect(fd, AsSockaddr(address), sizeof(address)) == 0;
    if (reached && !token.isEmpty()) {
        // The instance raises its window all the same when the token does not arrive.
        (void)!send(fd, token.constData(), static_cast<size_t>(token.size()), MSG_NOSIGNAL);
    }
    close(fd);
    return reached;
}

bool InstanceBeacon::isListening() const {
    return m_fd >= 0;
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
