// The bench's probe, loaded into a window's process by Qt itself
// (QT_QPA_GENERIC_PLUGINS=ukeyprobe:MODE), so that the tool and the bare window are measured
// as the programs they are. UKEY_PROBE_COUNT is the number of keys (ours) or table rows
// (bare); UKEY_PROBE_OUTPUT the file written. Modes:
//   ours, bare   start-up marks and idle memory (StartupProbe)
//   keys         writes the key box's count to the file descriptor UKEY_PROBE_FD each time
//                it changes (KeyBoxReporter)
//   refresh      times UKEY_PROBE_REFRESHES presses of Refresh (RefreshTimer)
#pragma once

#include <QGenericPlugin>

class ProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")

public:
    QObject* create(const QString& name, const QString& spec) override;
};
