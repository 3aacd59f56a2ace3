// Watches a starting window: when its top-level window is first exposed (mapped), when the
// paint that shows the key list has reached the screen (and the CPU time spent until then),
// and when the whole window is finished; then, after a quiet second, the process's resident memory.
// Writes one JSON object to a file and quits the application.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>

class StartupProbe : public QObject {
    Q_OBJECT

public:
    struct Target {
        // The widget whose paint shows the key list, and whether it shows it now.
        std::function<QWidget*()> listWidget;
        std::function<bool()> listShown;
        // The other widget whose paint may finish the window, and whether the window, key
        // list included, is finished.
        std::function<QWidget*()> finishWidget;
        std::function<bool()> finished;
    };

    StartupProbe(QString outputPath, Target target);

    // Monotonic clock in nanoseconds, the clock the driver starts its timing on.
    static std::int64_t nowNs();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static std::int64_t clockNs(clockid_t clock);
    void paintSeen(QObject* watched);
    void writeAndQuit();

    const QString m_outputPath;
    const Target m_target;
    std::int64_t m_mapped = 0;
    std::int64_t m_listPainted = 0;
    std::int64_t m_finished = 0;
    // The process's CPU time (all threads) when the key list was painted.
    std::int64_t m_listPaintedCpu = 0;
    bool m_listPending = false;
    bool m_finishPending = false;
};
