#!/usr/bin/env bash
# Builds and runs every test: once in a plain tree, once under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" test

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_tree() {
    local dir="$1"
    shift
    "$root/scripts/build.sh" "$dir" "$@"
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

run_tree "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_tree "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DUKEY_SANITIZE=address,undefined \
    -DUKEY_BUILD_BENCH=OFF

# ThreadSanitizer over the stress tests only; nothing else is built in that tree.
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DUKEY_SANITIZE=thread -DUKEY_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-tsan" --target token_model_stress_tests -j "$(nproc)"
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir "$root/build-tsan" --output-on-failure -R Stress
