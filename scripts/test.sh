#!/usr/bin/env bash
# Builds and runs every test: the key list stress test under ThreadSanitizer, every fuzz
# target once over its seed corpus, every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, every test in a plain tree, and the Debian package built from
# that plain tree (RelWithDebInfo, stripped at install), checked by lintian with every tag.
# Ends with the time each phase took.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

timings=()
print_timings() {
    ((${#timings[@]})) || return 0
    echo
    echo "Phase times:"
    printf '  %s\n' "${timings[@]}"
}
trap print_timings EXIT

# Usage: phase NAME COMMAND...; runs the command and records how long it took.
phase() {
    local name="$1" start=$SECONDS
    shift
    "$@"
    timings+=("$(printf '%-34s %5d s' "$name" $((SECONDS - start)))")
}

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1"

# Usage: build_tree DIR TARGET [cmake options...]; an empty target builds all.
build_tree() {
    local dir="$1" target="$2"
    shift 2
    "$root/scripts/build.sh" "$dir" ${target:+--target "$target"} "$@"
}

# Usage: run_tests DIR [TEST_REGEX]
run_tests() {
    local dir="$1" tests="${2:-}"
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" ${tests:+-R "$tests"}
}

phase "dependencies" "$root/scripts/deps.sh" test

# Every tree keeps line tables only (enough for every report's stack) and links with lld: full
# debug information made a third of a tree's compile and link time, and the package strips it
# anyway. lld gives no build id unless asked; Debian's tools expect one.
link="-fuse-ld=lld -Wl,--build-id=sha1"
lean=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
      -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
      "-DCMAKE_EXE_LINKER_FLAGS=$link" "-DCMAKE_SHARED_LINKER_FLAGS=$link"
      "-DCMAKE_MODULE_LINKER_FLAGS=$link")

tsan=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DUKEY_SANITIZE=thread -DUKEY_BUILD_BENCH=OFF "${lean[@]}")
phase "ThreadSanitizer build" build_tree "$root/build-tsan" token_model_stress_tests "${tsan[@]}"
# The standard token service's threads (slot waiter, watcher, loads, logins) over our module.
phase "ThreadSanitizer service build" build_tree "$root/build-tsan" token_std_sim_tests "${tsan[@]}"
phase "ThreadSanitizer stress test" run_tests "$root/build-tsan" "Stress|StandardHotPlug"

fuzz=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DUKEY_BUILD_FUZZ=ON -DUKEY_BUILD_TESTS=OFF -DUKEY_BUILD_BENCH=OFF "${lean[@]}")
phase "fuzz build" build_tree "$root/build-fuzz" fuzzers "${fuzz[@]}"
phase "fuzz seeds" run_tests "$root/build-fuzz" fuzz_

# Each test program runs once here (every case reported in test-results/): a process per case
# costs a sanitizer runtime start each.
asan=(-DCMAKE_BUILD_TYPE=Debug -DUKEY_SANITIZE=address,undefined -DUKEY_BUILD_BENCH=OFF
      -DUKEY_TEST_EACH_CASE=OFF "${lean[@]}")
phase "AddressSanitizer build" build_tree "$root/build-asan" "" "${asan[@]}"
phase "AddressSanitizer tests" run_tests "$root/build-asan"

# The plain tree also makes the package, so it installs under /usr as Debian's packages do.
plain=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr "${lean[@]}")
phase "plain build" build_tree "$root/build-test" "" "${plain[@]}"
phase "plain tests" run_tests "$root/build-test"

package() {
    rm -f "$root"/build-test/ukeytool_*.deb
    (cd "$root/build-test" && cpack -G DEB)
    # Every tag fails the check, pedantic and informational ones too.
    lintian -EvIL +pedantic --fail-on error,warning,info,pedantic "$root"/build-test/ukeytool_*.deb
}
phase "package and lintian" package
