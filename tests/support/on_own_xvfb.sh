#!/usr/bin/env bash
# Runs a command on an Xvfb server of its own, whose display Xvfb chooses itself (-displayfd)
# by trying to listen. xvfb-run -a judges a display free by its lock file in /tmp alone, so two
# runs that start at once, or runs in mount namespaces of their own (whose /tmp hide each
# other's lock files but share the X servers' abstract sockets), pick one display and the
# second server fails to start.
# Usage: on_own_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGS...]
set -euo pipefail
screen="$1"
shift
dir="$(mktemp -d)"
xvfb=
cleanup() {
    if [[ -n "$xvfb" ]]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
# The number comes once the server listens; a server that ends first failed to start.
until grep -qx '[0-9]\+' "$dir/display"; do
    if ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb failed to start:" >&2
        cat "$dir/log" >&2
        exit 1
    fi
    sleep 0.05
done
display="$(cat "$dir/display")"
status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
