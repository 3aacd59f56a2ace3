// How a second start of the tool by the same user brings the running window to the front:
// the running instance listens on a local socket in a folder only its user may open, and
// hears only knocks of its own user; a start that finds the single-instance lock taken
// knocks on it before it exits. The knock carries the start's activation token
// (XDG_ACTIVATION_TOKEN, from the launcher), which a Wayland compositor asks for before it
// lets another process's window come to the front.
#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
class QWidget;

class InstanceBeacon : public QObject {
    Q_OBJECT

public:
    // Listens for later starts and raises `window` (or its open dialog) for each one.
    explicit InstanceBeacon(QWidget* window, QObject* parent = nullptr);
    ~InstanceBeacon() override;

    // The socket of this user's running instance: in the user's runtime folder, else in a
    // folder of the user's own in /tmp; empty when neither is private to the user.
    static std::string socketPath();
    // Tells this user's running instance to come to the front, with this start's activation
    // token where it has one; false when none listens. Needs no application object.
    static bool knock();

    bool isListening() const;

private:
    // One start's knock, read as it arrives.
    struct Knock {
        int fd;
        QByteArray said;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    static constexpr std::chrono::seconds kKnockFor{5};
    static constexpr std::chrono::milliseconds kKnockPause{100};

    static bool knockAt(const sockaddr_un& address, const QByteArray& token);
    void listen();
    void acceptKnocks();
    // Raises the window once the knocking start has said all and closed, or said more
    // than a token holds.
    void readKnock(Knock* knock);
    void raiseWindow(const QByteArray& token);

    QWidget* const m_window;
    std::string m_path;
    int m_fd = -1;
    // The socket file this instance made, so that it never removes a later instance's.
    dev_t m_fileDevice = 0;
    ino_t m_fileInode = 0;
    std::unique_ptr<QSocketNotifier> m_listener;
    std::vector<std::unique_ptr<Knock>> m_knocks;
};
