#!/usr/bin/env bash
# Builds and runs every test: the key list stress test under ThreadSanitizer, every fuzz
# target once over its seed corpus, every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, every test in a plain tree, and the Debian package as the README
# builds it (Release), checked by lintian.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" test

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1"

# Usage: run_tree DIR TARGET TEST_REGEX [cmake options...]; an empty target builds all.
run_tree() {
    local dir="$1" target="$2" tests="$3"
    shift 3
    "$root/scripts/build.sh" "$dir" ${target:+--target "$target"} "$@"
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" ${tests:+-R "$tests"}
}

run_tree "$root/build-tsan" token_model_stress_tests Stress -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DUKEY_SANITIZE=thread -DUKEY_BUILD_BENCH=OFF
run_tree "$root/build-fuzz" fuzzers fuzz_ -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUKEY_BUILD_FUZZ=ON -DUKEY_BUILD_TESTS=OFF \
    -DUKEY_BUILD_BENCH=OFF
run_tree "$root/build-asan" "" "" -DCMAKE_BUILD_TYPE=Debug -DUKEY_SANITIZE=address,undefined \
    -DUKEY_BUILD_BENCH=OFF
run_tree "$root/build-test" "" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo

"$root/scripts/build.sh" "$root/build-deb" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DUKEY_BUILD_TESTS=OFF -DUKEY_BUILD_BENCH=OFF
(cd "$root/build-deb" && cpack -G DEB)
lintian --fail-on error,warning "$root"/build-deb/ukeytool_*.deb
