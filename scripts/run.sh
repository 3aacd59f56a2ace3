#!/usr/bin/env bash
# Builds the tool and starts it against the simulated keys. On first use the simulator's
# store (UKEYSIM_HOME, else ~/.local/share/ukeysim) gets the two demo keys. Arguments go to
# the tool, such as --module FILE for another PKCS#11 module.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" run
"$root/scripts/build.sh" "$root/build" -DUKEY_BUILD_TESTS=OFF -DUKEY_BUILD_BENCH=OFF

ukeysim="$root/build/sim/cli/ukeysim"
listing="$("$ukeysim" list)"
if [[ "${listing,,}" == "no keys"* ]]; then
    "$ukeysim" demo
fi
exec "$root/build/app/UKeyTool" "$@"
