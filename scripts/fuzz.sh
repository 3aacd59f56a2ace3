#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them for a while, niced.
# Usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a folder of fuzz/. New inputs go to build-fuzz/corpus/TARGET (the seeds in
# fuzz/TARGET/corpus stay as they are); crashes to build-fuzz/artifacts/TARGET/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if (($# < 2)); then
    echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
    exit 64
fi
target="$1"
seconds="$2"
shift 2
if [[ ! -f "$root/fuzz/$target/CMakeLists.txt" ]]; then
    echo "no fuzz target named '$target' in fuzz/" >&2
    exit 64
fi
"$root/scripts/deps.sh" fuzz
dir="$root/build-fuzz"
"$root/scripts/build.sh" "$dir" --target "$target" -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUKEY_BUILD_FUZZ=ON \
    -DUKEY_BUILD_TESTS=OFF -DUKEY_BUILD_BENCH=OFF
mkdir -p "$dir/corpus/$target" "$dir/artifacts/$target"
program="$dir/fuzz/$target/$target"
exec nice -n 10 "$program" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$target/" "$@" "$dir/corpus/$target" \
    "$root/fuzz/$target/corpus"
