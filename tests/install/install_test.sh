#!/usr/bin/env bash
# Installs the build tree into a DESTDIR and checks the installed files: no build-tree or
# source-tree path in them, nothing writable but by the owner, the polkit actions naming the installed scripts,
# and the installed tool, started offscreen on a store of its own, finding its libraries and
# scripts. Usage: install_test.sh BUILD_DIR PREFIX PROBE_LIBRARY
set -euo pipefail
build="$(realpath "$1")"
prefix="$2"
probe="$3"
source="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --strip >/dev/null
root="$work/root$prefix"

leaks="$(grep -rlF -e "$build" -e "$source/" "$work/root" || true)"
[[ -z "$leaks" ]] || fail "build-tree or source-tree path in: $leaks"
writable="$(find "$work/root" -perm /022 ! -type l)"
[[ -z "$writable" ]] || fail "writable by others: $writable"

# The icon at every fixed size a desktop looks for, beside the scalable one.
for size in 16 24 32 48 64 128 256; do
    icon="$root/share/icons/hicolor/${size}x${size}/apps/org.ukeytool.UKeyTool.png"
    [[ "$(file -b "$icon" 2>/dev/null)" == "PNG image data, $size x $size,"* ]] ||
        fail "no ${size}x${size} icon: $(file -b "$icon" 2>&1)"
done
[[ -f "$root/share/icons/hicolor/scalable/apps/org.ukeytool.UKeyTool.svg" ]] ||
    fail "no scalable icon"

policy="$(find "$root/share/polkit-1/actions" -name '*.policy')"
for script in script.sh Restart.sh; do
    installed="$(find "$root" -name "$script" -perm -100)"
    [[ -n "$installed" ]] || fail "no executable $script"
    grep -qF ">${installed#"$work/root"}</annotate>" "$policy" || fail "no action runs $script"
done

# A store with one plugged key with certificates; ukeysim finds its library too.
export UKEYSIM_HOME="$work/store" UKEYSIM_PBKDF2_ITERATIONS=1000
"$root/bin/ukeysim" demo >/dev/null
"$root/bin/ukeysim" pull demo2 >/dev/null

export UKEYTOOL_PROBE_REPORT="$work/report" UKEYTOOL_PROBE_EXEC="$work/exec"
# In a sanitizer tree the preloaded probe comes before the sanitizer's runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
timeout 120 env QT_QPA_PLATFORM=offscreen LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" \
    LD_PRELOAD="$probe" "$root/bin/UKeyTool" >"$work/stdout" || fail "the tool did not end by itself"

[[ "$(cat "$work/report")" == "keys=1 certificates=2" ]] || fail "window showed: $(cat "$work/report")"
for library in libQ5Token_ZEDA.so libQ5P11_ZEDA.so libQ5Pinpad_ZEDA.so libukeysim_store.so; do
    loaded="$(sed -n "s|.*calling init: \(.*/$library\)\$|\1|p" "$work"/ld.* | sort -u)"
    [[ "$loaded" == "$root/"* && "$loaded" != *$'\n'* ]] || fail "$library loaded from: $loaded"
done
# No image plugin (each brings its image library): the window reads its images as PNG.
plugins="$(sed -n 's|.*calling init: \(.*/imageformats/.*\)$|\1|p' "$work"/ld.* | sort -u)"
[[ -z "$plugins" ]] || fail "image plugins loaded: $plugins"
# The launcher with the repair script, then the browser set-up as the user, not through it.
script="$(sed -n 2p "$work/exec")"
[[ "$(wc -l <"$work/exec")" == 7 && "$script" == "$root/"*/script.sh && -x "$script" ]] ||
    fail "launcher ran: $(cat "$work/exec")"
[[ "$(sed -n 3,4p "$work/exec" | tr '\n' ' ')" == "$root/bin/UKeyTool --setup-browsers " ]] ||
    fail "the repair did not run the browser set-up: $(cat "$work/exec")"
grep -qF "uninstall tool <sh = $script>" "$work/stdout" || fail "repair output: $(cat "$work/stdout")"

# p11-kit's registration names the installed module by its full path, and p11-kit and GnuTLS
# list the key's token from it: in a mount namespace of their own, with the staged file (naming
# the staged module) in place of p11-kit's system modules folder.
module_file="$root/share/p11-kit/modules/ukeytool.module"
[[ -f "$module_file" ]] || fail "no p11-kit module file"
module="$(sed -n 's/^module: *//p' "$module_file")"
[[ "$module" == "$prefix/"*/libQ5P11_ZEDA.so && -f "$work/root$module" ]] ||
    fail "the p11-kit module file names $module"
! grep -q '^critical: *yes' "$module_file" || fail "the key's module is marked critical"
system_modules="$(pkg-config --variable p11_module_configs p11-kit-1 2>/dev/null ||
    echo /usr/share/p11-kit/modules)"
mkdir "$work/p11-kit-modules"
sed "s|^module: .*|module: $work/root$module|" "$module_file" \
    >"$work/p11-kit-modules/ukeytool.module"
if unshare -m --propagation private true 2>/dev/null; then
    timeout 60 unshare -m --propagation private sh -c \
        'mount --bind "$1" "$2" && p11-kit list-modules && p11tool --list-tokens' sh \
        "$work/p11-kit-modules" "$system_modules" >"$work/p11-kit.txt" 2>&1 || true
    grep -q "token: 测试UKey" "$work/p11-kit.txt" ||
        fail "p11-kit lists no key: $(cat "$work/p11-kit.txt")"
    grep -q "Label: 测试UKey" "$work/p11-kit.txt" ||
        fail "GnuTLS lists no key: $(cat "$work/p11-kit.txt")"
else
    echo "p11-kit listing skipped: no mount namespace here"
fi

# Only the browser commands load NSS, through their module in the private folder; without
# that module they say so and fail.
readelf -d "$root/bin/UKeyTool" | grep -q 'NEEDED.*libnss3' && fail "the tool links NSS"
mkdir "$work/home"
checked="$(HOME="$work/home" timeout 60 "$root/bin/UKeyTool" --check-browsers --json 2>&1)" &&
    fail "an empty home's browsers were found set up: $checked"
[[ "$checked" == *'"outcome":"not-registered"'* ]] || fail "the browser check said: $checked"
rm "$(find "$root" -name libukeytool_browsers.so)"
checked="$(HOME="$work/home" timeout 60 "$root/bin/UKeyTool" --check-browsers 2>&1)" &&
    fail "the browser check ran without its module: $checked"
[[ "$checked" == "UKeyTool: cannot load the browser set-up: "*libukeytool_browsers.so* ]] ||
    fail "the browser check without its module said: $checked"
echo "installed tool runs from $root"
