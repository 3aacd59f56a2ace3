// How fast the main window follows the keys: a plugged key reaching the key box, a start up
// to two keys shown, and a paint of a certificate table whose every cell decodes afresh.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>

#include "contract/XOVLocalized.h"
#include "tests/sim_support/TempStore.h"
#include "ui/main/MivraToolsController.h"

namespace {

constexpr int kTimeoutMs = 10000;

// One store for the whole program: the device watcher follows the store it first saw, and a
// benchmark function runs several times.
ukeysim::testing::TempStore* g_store = nullptr;

// Serves the event loop until predicate holds; false after the timeout. Sleeps only while
// no event is due, so the wake-up follows the awaited event at once.
template <typename Predicate>
bool serveUntil(Predicate predicate) {
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&timedOut] { timedOut = true; });
    deadline.start(kTimeoutMs);
    while (!predicate() && !timedOut) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return !timedOut;
}

QComboBox* keyBox(const MivraToolsController& window) {
    return window.findChild<QComboBox*>(QStringLiteral("cboxSelectedUkey"));
}

std::unique_ptr<MivraToolsController> openWindow(int keys) {
    auto window = std::make_unique<MivraToolsController>();
    window->showWindow();
    serveUntil([&] { return keyBox(*window)->count() == keys; });
    return window;
}

// Plugging is the store change that ukeysim plug makes; it reaches the window through the
// token service's event wait.
void BM_PlugToKeyShown(benchmark::State& state) {
    const auto window = openWindow(0);
    for (auto _ : state) {
        g_store->store().plug("plugged");
        if (!serveUntil([&] { return keyBox(*window)->count() == 1; })) {
            state.SkipWithError("the key did not appear");
            break;
        }
        state.PauseTiming();
        g_store->store().pull("plugged");
        serveUntil([&] { return keyBox(*window)->count() == 0; });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlugToKeyShown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartToTwoKeysShown(benchmark::State& state) {
    g_store->store().plug("alpha");
    g_store->store().plug("beta");
    for (auto _ : state) {
        auto window = openWindow(2);
        if (keyBox(*window)->count() != 2) {
            state.SkipWithError("the keys did not appear");
            break;
        }
        state.PauseTiming();
        // Closing is not part of the start.
        window.reset();
        state.ResumeTiming();
    }
    g_store->store().pull("alpha");
    g_store->store().pull("beta");
}
BENCHMARK(BM_StartToTwoKeysShown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CertTablePaint(benchmark::State& state) {
    const int certificates = static_cast<int>(state.range(0));
    const std::string name = "certs" + std::to_string(certificates);
    g_store->store().plug(name);
    const auto window = openWindow(1);
    g_store->store().pull(name);
    // The window's own table model in a view tall enough for every row.
    const auto* table = window->findChild<QTableView*>(QStringLiteral("certTableView"));
    QTableView view;
    view.setModel(table->model());
    view.resize(1000, (certificates + 2) * view.verticalHeader()->defaultSectionSize());
    QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&canvas);
    const QModelIndex last = view.model()->index(certificates - 1, 3);
    if (view.model()->rowCount() != certificates ||
        !view.viewport()->rect().contains(view.visualRect(last))) {
        state.SkipWithError("not every certificate row is shown");
        return;
    }
    for (auto _ : state) {
        view.render(&canvas);
    }
    state.counters["cells"] = certificates * 4;
}
BENCHMARK(BM_CertTablePaint)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    XOVLocalized::SetValue(QStringLiteral("1033"), QStringLiteral("langId"), true);
    // Never destroyed: its destructor unsets UKEYSIM_HOME while the device watcher may read it.
    g_store = new ukeysim::testing::TempStore;
    ukeysim::testing::TempStore& store = *g_store;
    store.createKey("plugged", false);
    store.createKey("alpha", false);
    store.createKey("beta", false);
    store.createKey("certs50", false);
    for (int i = 0; i < 50; ++i) {
        store.addRsaContainer("certs50", "cert-" + std::to_string(i), 1, true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(store.path(), ignored);
    return 0;
}
