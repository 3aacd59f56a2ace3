#!/bin/bash
# Plugs and pulls keys without a PIN in parallel while the real program runs on an X server
# (run on an X server of its own). The program must live through it and never show more than one
# set-PIN alert: each display of such a key asks for a PIN, and alerts opened inside one
# another's modal loop used to pile up until the stack overflowed.
# Usage: SetPinAlertStorm.sh UKEYSIM UKEYTOOL [KEYS] [CYCLES]
set -u
ukeysim=$1
tool=$2
keys=${3:-4}
cycles=${4:-30}

work=$(mktemp -d)
export UKEYSIM_HOME=$work/store HOME=$work/home QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"
tool_pid=
cleanup() {
    [ -n "$tool_pid" ] && kill "$tool_pid" 2>/dev/null && wait "$tool_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# The alert's title is "Set PIN" or its Chinese text, whichever language the tool speaks.
alerts() {
    xwininfo -root -tree 2>/dev/null | grep -c -e '"Set PIN"' -e '"设置密码"'
}

for i in $(seq "$keys"); do
    "$ukeysim" create "storm$i" --label "Storm $i" --pin-never-set --plug >/dev/null ||
        fail "cannot create key storm$i"
done

"$tool" >"$work/tool.log" 2>&1 &
tool_pid=$!
# Up when the first alert shows.
for _ in $(seq 100); do
    [ "$(alerts)" -ge 1 ] && break
    kill -0 "$tool_pid" 2>/dev/null || fail "the tool ended at start: $(cat "$work/tool.log")"
    sleep 0.1
done
[ "$(alerts)" -ge 1 ] || fail "no set-PIN alert for a key without a PIN"

storm=()
for i in $(seq "$keys"); do
    (for _ in $(seq "$cycles"); do
        "$ukeysim" pull "storm$i" >/dev/null
        "$ukeysim" plug "storm$i" >/dev/null
    done) &
    storm+=($!)
done

storming() {
    for pid in "${storm[@]}"; do
        kill -0 "$pid" 2>/dev/null && return 0
    done
    return 1
}

most=0
while storming; do
    shown=$(alerts)
    [ "$shown" -gt "$most" ] && most=$shown
    sleep 0.2
done
wait "${storm[@]}"
# Let the last events arrive.
sleep 2
shown=$(alerts)
[ "$shown" -gt "$most" ] && most=$shown

kill -0 "$tool_pid" 2>/dev/null || fail "the tool died during the storm: $(tail -5 "$work/tool.log")"
[ "$most" -le 1 ] || fail "$most set-PIN alerts were open at once"
[ "$shown" -le 1 ] || fail "$shown set-PIN alerts open after the storm"
echo "alive, at most $most set-PIN alert at a time"
