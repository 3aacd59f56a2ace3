#!/usr/bin/env bash
# Configures and builds one tree.
# Usage: scripts/build.sh BUILD_DIR [--target TARGET] [cmake options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"
shift
target=()
if [[ "${1:-}" == --target ]]; then
    target=(--target "$2")
    shift 2
fi
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)" "${target[@]}"
