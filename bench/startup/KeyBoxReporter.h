// Tells the storm's driver what the tool's key box shows: a line with its number of keys
// and its chosen key's text, written to a file descriptor whenever either changes. The
// driver measures the main thread's CPU time from outside, so this only reports.
#pragma once

#include <QObject>
#include <QString>

#include "bench/startup/WindowWidgets.h"

class QComboBox;

class KeyBoxReporter : public QObject {
    Q_OBJECT

public:
    explicit KeyBoxReporter(int fd);

private:
    // Connects to the key box once the window has made it.
    void watchWhenMade();
    void report();

    const int m_fd;
    FoundWidget<QComboBox> m_box{QStringLiteral("cboxSelectedUkey")};
    QString m_last;
};
