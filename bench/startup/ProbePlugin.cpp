/*
 * Builds the probe that the spec names, with its settings taken from the environment. For the
 * start-up modes it first assembles the callbacks of a StartupProbe::Target. The widgets may not
 * exist yet at that point, so the callbacks look them up when called and give null or false until
 * they are found.
 */
#include "bench/startup/ProbePlugin.h"

#include <QComboBox>
#include <QTableView>

#include <cstdlib>
#include <memory>

#include "bench/startup/KeyBoxReporter.h"
#include "bench/startup/RefreshTimer.h"
#include "bench/startup/StartupProbe.h"
#include "bench/startup/WindowWidgets.h"

namespace {

int envNumber(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and text that is no number both give 0.
    return value != nullptr ? std::atoi(value) : 0;
}

QString envText(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

// The tool's window: the key box shows the list; the language box is the last to be set.
StartupProbe::Target toolTarget(int keys) {
    // Shared, because the callbacks outlive this function and several of them use the same lookup.
    auto keyBox = std::make_shared<FoundWidget<QComboBox>>(QStringLiteral("cboxSelectedUkey"));
    auto languageBox = std::make_shared<FoundWidget<QComboBox>>(QStringLiteral("cboxLanguage"));
    const auto listShown = [keyBox, keys] {
        const QComboBox* box = keyBox->get();
        // A box with every key listed but none chosen does not count as shown yet.
        return box != nullptr && box->count() == keys && box->currentIndex() >= 0;
    };
    return {[keyBox] { return static_cast<QWidget*>(keyBox->get()); }, listShown,
            [languageBox] { return static_cast<QWidget*>(languageBox->get()); },
            [listShown, languageBox] {
                return listShown() && languageBox->get()->currentIndex() >= 0;
            }};
}

StartupProbe::Target bareTarget(int rows) {
    auto table = std::make_shared<FoundWidget<QTableView>>();
    const auto viewport = [table] {
        return table->get() != nullptr ? table->get()->viewport() : nullptr;
    };
    const auto shown = [table, rows] {
        return table->get() != nullptr && table->get()->model()->rowCount() == rows;
    };
    // The table is all there is to wait for, so the same pair serves as list and as finish.
    return {viewport, shown, viewport, shown};
}

}  // namespace

QObject* ProbePlugin::create(const QString& name, const QString& spec) {
    if (name != QLatin1String("ukeyprobe")) {
        return nullptr;
    }
    const int count = envNumber("UKEY_PROBE_COUNT");
    const QString output = envText("UKEY_PROBE_OUTPUT");
    if (spec == QLatin1String("ours")) {
        return new StartupProbe(output, toolTarget(count));
    }
    if (spec == QLatin1String("bare")) {
        return new StartupProbe(output, bareTarget(count));
    }
    if (spec == QLatin1String("keys")) {
        return new KeyBoxReporter(envNumber("UKEY_PROBE_FD"));
    }
    if (spec == QLatin1String("refresh")) {
        // Here the count is the number of keys the box must list, before the first press and after
        // each one.
        return new RefreshTimer(output, count, envNumber("UKEY_PROBE_REFRESHES"));
    }
    return nullptr;
}
