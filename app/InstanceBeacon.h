// How a second start of the tool by the same user brings the running window to the front:
// the running instance listens on a local socket that only its user may open; a start that
// finds the single-instance lock taken knocks on it before it exits.
#pragma once

#include <sys/un.h>

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;
class QWidget;

class InstanceBeacon : public QObject {
    Q_OBJECT

public:
    // Listens for later starts and raises `window` (or its open dialog) for each one.
    explicit InstanceBeacon(QWidget* window, QObject* parent = nullptr);

    // The socket of this user's running instance: in the user's runtime folder, else in /tmp
    // under the user's id.
    static QString socketPath();
    // Tells this user's running instance to come to the front; false when none listens.
    // Needs no application object.
    static bool knock();

    bool isListening() const;

private:
    static constexpr std::chrono::seconds kKnockFor{5};
    static constexpr std::chrono::milliseconds kKnockPause{100};

    static bool knockAt(const sockaddr_un& address);
    void raiseWindow();

    QWidget* const m_window;
    QLocalServer* const m_server;
};
