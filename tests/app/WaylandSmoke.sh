#!/bin/bash
# The real program on a Wayland compositor (a headless weston): it runs on Qt's Wayland
# platform under its desktop id, lists the keys, opens the set-PIN alert of a key without a
# PIN as a child of its window and closes it when the key is pulled, takes a second start's
# knock with its activation token, and quits the orderly way. The client's protocol log
# (WAYLAND_DEBUG) shows what it asked of the compositor.
# Usage: WaylandSmoke.sh UKEYSIM UKEYTOOL
set -u
ukeysim=$1
tool=$2

work=$(mktemp -d)
export UKEYSIM_HOME=$work/store HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston_pid=
tool_pid=
cleanup() {
    [ -n "$tool_pid" ] && kill "$tool_pid" 2>/dev/null && wait "$tool_pid" 2>/dev/null
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -f "$work/protocol.log" ] && grep -e set_title -e set_app_id -e set_parent "$work/protocol.log"
    exit 1
}

# Waits up to 10 s for a command to succeed.
wait_for() {
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

logged() { grep -q -e "$1" "$work/protocol.log"; }

weston --backend=headless-backend.so --socket=wayland-smoke --idle-time=0 \
    >"$work/weston.log" 2>&1 &
weston_pid=$!
wait_for test -S "$XDG_RUNTIME_DIR/wayland-smoke" || fail "weston did not start: $(cat "$work/weston.log")"

export WAYLAND_DISPLAY=wayland-smoke QT_QPA_PLATFORM=wayland
"$ukeysim" create smoke --label "Smoke" --pin-never-set --plug >/dev/null || fail "cannot create a key"
WAYLAND_DEBUG=client "$tool" >"$work/tool.log" 2>"$work/protocol.log" &
tool_pid=$!

wait_for logged 'set_app_id("org.ukeytool.UKeyTool")' || fail "no window with the desktop id"
wait_for grep -q "dwTokenCount 1" "$work/tool.log" || fail "the key was not listed: $(cat "$work/tool.log")"
# The alert of the key without a PIN: a window of its own, the main window its parent.
alert='set_title("\(Set PIN\|设置密码\)")'
wait_for logged "$alert" || fail "no set-PIN alert"
toplevel=$(grep -e "$alert" "$work/protocol.log" | tail -1 | sed -n 's/.*\(xdg_toplevel@[0-9]*\)\.set_title.*/\1/p')
logged "$toplevel\.set_parent(xdg_toplevel@" || fail "the alert $toplevel is no child of the window"

"$ukeysim" pull smoke >/dev/null
wait_for logged "$toplevel\.destroy()" || fail "the alert stayed after its key was pulled"

XDG_ACTIVATION_TOKEN=smoke-token "$tool" >"$work/second.log" 2>&1
status=$?
[ "$status" = 2 ] || fail "a second start ended with $status: $(cat "$work/second.log")"
wait_for grep -q "brought to the front with its activation token" "$work/tool.log" ||
    fail "the running window did not take the second start's token"

kill -TERM "$tool_pid"
wait "$tool_pid"
status=$?
tool_pid=
[ "$status" = 0 ] || fail "the tool ended with $status on SIGTERM"
[ ! -e /tmp/ToolApp_ZEDA.lock ] || fail "the lock file stayed"
echo "ran on Wayland: window, key list, child alert, second start and quit"
