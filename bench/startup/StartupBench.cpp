// One start of a window on the X server of DISPLAY, timed by StartupProbe, or the hot-plug
// storm; startup_ratios.py runs the pairs. Modes:
//   prepare KEYS CERTS       a plugged store of KEYS keys with CERTS certificates each,
//                            English chosen; prints its folder (UKEYSIM_HOME for the rest)
//   ours KEYS OUTPUT         the tool as its main() starts it
//   bare ROWS OUTPUT         the bare window with a table of ROWS rows
//   storm EVENTS OUTPUT      the hot-plug storm on a store of its own
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BuildConfig.h"
#include "app/AppDelegate.h"
#include "app/FontConfigPreload.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "bench/startup/BareWindow.h"
#include "bench/startup/PlugStorm.h"
#include "bench/startup/StartupProbe.h"
#include "contract/XOVLocalized.h"
#include "tests/sim_support/TempStore.h"
#include "ui/main/MivraToolsController.h"

namespace {

const QString kEnglish = QStringLiteral("1033");

int prepare(int keys, int certificates) {
    // Kept: the folder outlives this process.
    auto* store = new ukeysim::testing::TempStore;
    for (int key = 0; key < keys; ++key) {
        const std::string name = "key" + std::to_string(key);
        store->createKey(name, true);
        for (int cert = 0; cert < certificates; ++cert) {
            store->addRsaContainer(name, "cert-" + std::to_string(cert), 1, true);
        }
    }
    XOVLocalized::SetValue(kEnglish, QStringLiteral("langId"), true);
    std::printf("%s\n", store->path().c_str());
    return 0;
}

QComboBox* windowBox(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = widget->findChild<QComboBox*>(QLatin1String(name))) {
            return box;
        }
    }
    return nullptr;
}

// The tool's start, as app/main.cpp does it, with the probe beside it.
int ours(int argc, char** argv, int keys, const QString& output) {
    QuitSignals::install();
    const std::string lockPath =
        QDir::temp().filePath(QStringLiteral("startup_bench.lock")).toStdString();
    return app::RunSingleInstance(lockPath.c_str(), argc, argv, [&](int appArgc, char** appArgv) {
        FontConfigPreload fonts;
        QApplication application(appArgc, appArgv);
        fonts.wait();
        const QuitSignals quitSignals;
        QApplication::setApplicationVersion(QString::fromLatin1(buildconfig::kVersion));
        AppDelegate delegate({QString::fromStdString(lockPath),
                              QString::fromLocal8Bit(buildconfig::kPkexecPath),
                              QCoreApplication::applicationFilePath()});
        QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
        const auto keyBox = [] { return windowBox("cboxSelectedUkey"); };
        const auto listShown = [keyBox, keys] {
            const QComboBox* box = keyBox();
            return box != nullptr && box->count() == keys && box->currentIndex() >= 0;
        };
        const auto languageBox = [] { return windowBox("cboxLanguage"); };
        StartupProbe probe(output, {keyBox, listShown, languageBox, [listShown, languageBox] {
                                        return listShown() && languageBox()->currentIndex() >= 0;
                                    }});
        return QApplication::exec();
    });
}

int bare(int argc, char** argv, int rows, const QString& output) {
    QApplication application(argc, argv);
    std::unique_ptr<BareWindow> window;
    QTimer::singleShot(0, [&] {
        window = std::make_unique<BareWindow>(rows);
        window->show();
    });
    const auto viewport = [&window] {
        return window ? window->table()->viewport() : static_cast<QWidget*>(nullptr);
    };
    const auto shown = [&window, rows] {
        return window && window->table()->model()->rowCount() == rows;
    };
    StartupProbe probe(output, {viewport, shown, viewport, shown});
    return QApplication::exec();
}

int storm(int argc, char** argv, int events, const QString& output) {
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    XOVLocalized::SetValue(kEnglish, QStringLiteral("langId"), true);
    return PlugStorm::run(events, output) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;
    const QString output = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    // The application sees the program name only.
    int appArgc = 1;
    if (mode == "prepare" && argc == 4) {
        return prepare(count, std::atoi(argv[3]));
    }
    if (mode == "ours" && argc == 4) {
        return ours(appArgc, argv, count, output);
    }
    if (mode == "bare" && argc == 4) {
        return bare(appArgc, argv, count, output);
    }
    if (mode == "storm" && argc == 4) {
        return storm(appArgc, argv, count, output);
    }
    std::fprintf(stderr,
                 "usage: startup_bench prepare KEYS CERTS | ours KEYS OUTPUT | "
                 "bare ROWS OUTPUT | storm EVENTS OUTPUT\n");
    return 2;
}
