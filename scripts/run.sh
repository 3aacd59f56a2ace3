#!/usr/bin/env bash
# Builds the tool and starts it against the simulated keys.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" run
"$root/scripts/build.sh" "$root/build" -DUKEY_BUILD_TESTS=OFF -DUKEY_BUILD_BENCH=OFF
exec "$root/build/app/UKeyTool"
