/*
 * Plugs and pulls a simulated key beside the tool's real window and averages the CPU time the
 * calling thread spends until the key box shows each change. The store is filled before the window
 * opens, and the first wait lets the staying key appear. Each later event is served to its end
 * before the next one starts. A wait that times out ends the run before anything is written.
 */
#include "bench/startup/PlugStorm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <ctime>

#include "tests/sim_support/TempStore.h"
#include "ui/main/MivraToolsController.h"

namespace {

constexpr int kTimeoutMs = 10000;

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Serves the window until the key box holds `keys` keys; adds the main thread's CPU time
// meanwhile to *cpuMs.
bool serveUntilKeys(const QComboBox& box, int keys, double* cpuMs) {
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&timedOut] { timedOut = true; });
    // The loop below sleeps when no event is pending; this timer also wakes it, so a key that
    // never shows ends the wait after 10 s.
    deadline.start(kTimeoutMs);
    const double start = threadCpuMs();
    while (box.count() != keys && !timedOut) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    *cpuMs += threadCpuMs() - start;
    return !timedOut;
}

}  // namespace

bool PlugStorm::run(int events, const QString& outputPath) {
    // Never destroyed: the device watcher may read the store's name until the process ends.
    auto* store = new ukeysim::testing::TempStore;
    store->createKey("stays", true);
    store->addRsaContainer("stays", "cert", 1, true);
    store->createKey("storm", false);
    store->addRsaContainer("storm", "cert", 1, true);
    MivraToolsController window;
    window.showWindow();
    const auto* box = window.findChild<QComboBox*>(QStringLiteral("cboxSelectedUkey"));
    double cpuMs = 0;
    if (!serveUntilKeys(*box, 1, &cpuMs)) {
        return false;
    }
    // Drops the start-up cost, so only the storm is averaged.
    cpuMs = 0;
    for (int event = 0; event < events; ++event) {
        // Event 0 plugs and expects 2 keys, event 1 pulls and expects 1, and so on.
        const bool plug = event % 2 == 0;
        if (plug) {
            store->store().plug("storm");
        } else {
            store->store().pull("storm");
        }
        if (!serveUntilKeys(*box, plug ? 2 : 1, &cpuMs)) {
            return false;
        }
    }
    QFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    output.write(QJsonDocument(QJsonObject{{QStringLiteral("cpuMsPerEvent"), cpuMs / events}})
                     .toJson(QJsonDocument::Compact));
    return true;
}
