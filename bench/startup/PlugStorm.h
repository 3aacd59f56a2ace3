// The main thread's CPU time per key event while one key is plugged and pulled over and
// over beside a key that stays: each event is waited for until the key box shows it, and
// only the main thread's time while it serves the window counts.
#pragma once

#include <QString>

namespace PlugStorm {

// Runs `events` plug and pull events and writes {"cpuMsPerEvent": ...} to outputPath.
// False when the window stopped following the keys.
bool run(int events, const QString& outputPath);

}  // namespace PlugStorm
