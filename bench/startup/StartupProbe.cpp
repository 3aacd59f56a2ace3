/*
 * Records start-up milestones from inside the process through an event filter on the application
 * object, so the watched widgets need no changes. Expose and paint events set the time stamps,
 * with 0 meaning "not seen yet", and the target's callbacks decide which paints count. Once the
 * finishing paint is recorded, a timer leads to the report and ends the event loop.
 */
#include "bench/startup/StartupProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <ctime>

namespace {

constexpr int kQuietMs = 1000;

// Kilobytes of one field of /proc/self/smaps_rollup.
qint64 rollupKb(const QByteArray& rollup, const QByteArray& field) {
    // A line such as "Rss:    1234 kB" gives 1234. The colon is part of the match, so "Pss" does
    // not take a longer name like "Pss_Anon:". A field that is not found gives -1.
    for (const QByteArray& line : rollup.split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

}  // namespace

StartupProbe::StartupProbe(QString outputPath, Target target)
    : m_outputPath(std::move(outputPath)), m_target(std::move(target)) {
    // The application object must exist before the probe is built. A filter installed on it sees
    // the events of other objects too, not just its own.
    QCoreApplication::instance()->installEventFilter(this);
}

std::int64_t StartupProbe::nowNs() {
    return clockNs(CLOCK_MONOTONIC);
}

std::int64_t StartupProbe::clockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    // Widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool StartupProbe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && m_mapped == 0) {
        const auto* window = qobject_cast<QWindow*>(watched);
        if (window != nullptr && window->isExposed() && window->isTopLevel()) {
            m_mapped = nowNs();
        }
    } else if (event->type() == QEvent::Paint) {
        paintSeen(watched);
    }
    // The event is only observed; returning true would keep it from its receiver.
    return false;
}

void StartupProbe::paintSeen(QObject* watched) {
    // The state is read as the paint starts; the time is taken once the paint has been
    // flushed, which happens before the next round of the event loop.
    if (m_listPainted == 0 && !m_listPending && watched == m_target.listWidget() &&
        m_target.listShown()) {
        // Set at once, because m_listPainted stays 0 until the timer runs and another paint before
        // then would schedule a second stamp.
        m_listPending = true;
        QTimer::singleShot(0, this, [this] {
            m_listPainted = nowNs();
            m_listPaintedCpu = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        });
    }
    // Either widget can be the last to paint, so both are checked.
    const bool finishPart = watched == m_target.finishWidget() || watched == m_target.listWidget();
    if (m_finished == 0 && !m_finishPending && finishPart && m_target.finished()) {
        m_finishPending = true;
        QTimer::singleShot(0, this, [this] {
            m_finished = nowNs();
            // The quiet time starts only after the finish stamp, so the wait is not part of the
            // measured start.
            QTimer::singleShot(kQuietMs, this, &StartupProbe::writeAndQuit);
        });
    }
}

void StartupProbe::writeAndQuit() {
    QFile rollupFile(QStringLiteral("/proc/self/smaps_rollup"));
    const QByteArray rollup = rollupFile.open(QIODevice::ReadOnly) ? rollupFile.readAll() : "";
    // JSON numbers are doubles, exact for integers up to 2^53, which is about 104 days in
    // nanoseconds. A milestone that never came is written as 0.
    const QJsonObject result{
        {QStringLiteral("mapped"), static_cast<double>(m_mapped)},
        {QStringLiteral("listPainted"), static_cast<double>(m_listPainted)},
        {QStringLiteral("finished"), static_cast<double>(m_finished)},
        {QStringLiteral("listPaintedCpu"), static_cast<double>(m_listPaintedCpu)},
        {QStringLiteral("rssKb"), static_cast<double>(rollupKb(rollup, "Rss"))},
        {QStringLiteral("pssKb"), static_cast<double>(rollupKb(rollup, "Pss"))},
    };
    QFile output(m_outputPath);
    if (output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        output.write(QJsonDocument(result).toJson(QJsonDocument::Compact));
    }
    QCoreApplication::exit(0);
}
