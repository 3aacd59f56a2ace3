// How a second start of the tool by the same user brings the running window to the front:
// the running instance listens on a local socket that only its user may open; a start that
// finds the single-instance lock taken knocks on it before it exits.
#pragma once

#include <QObject>
#include <QString>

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
    void raiseWindow();

    QWidget* const m_window;
    QLocalServer* const m_server;
};
