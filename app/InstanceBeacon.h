// How a second start of the tool by the same user brings the running window to the front:
// the running instance listens on a local socket that only its user may open; a start that
// finds the single-instance lock taken knocks on it before it exits. The knock carries the
// start's activation token (XDG_ACTIVATION_TOKEN, from the launcher), which a Wayland
// compositor asks for before it lets another process's window come to the front.
#pragma once

#include <sys/un.h>

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;
class QLocalSocket;
class QWidget;

class InstanceBeacon : public QObject {
    Q_OBJECT

public:
    // Listens for later starts and raises `window` (or its open dialog) for each one.
    explicit InstanceBeacon(QWidget* window, QObject* parent = nullptr);

    // The socket of this user's running instance: in the user's runtime folder, else in /tmp
    // under the user's id.
    static QString socketPath();
    // Tells this user's running instance to come to the front, with this start's activation
    // token where it has one; false when none listens. Needs no application object.
    static bool knock();

    bool isListening() const;

private:
    static constexpr std::chrono::seconds kKnockFor{5};
    static constexpr std::chrono::milliseconds kKnockPause{100};

    static bool knockAt(const sockaddr_un& address, const QByteArray& token);
    // Raises the window once the knocking start has said all and closed.
    void receive(QLocalSocket* socket);
    void raiseWindow(const QByteArray& token);

    QWidget* const m_window;
    QLocalServer* const m_server;
};
