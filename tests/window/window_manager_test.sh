#!/usr/bin/env bash
# window_manager_test.sh ZEMBRA: the real program under a real window manager (openbox on a
# private Xvfb screen of 1024 x 768), as a user meets it:
#   - the frame, title bar included, measures 638 x 362 and is centred on the screen;
#   - C alone on a button presses 閉じる(C), which ends the program with status 0.
# Needs Xvfb, openbox, xdotool, xprop and xwininfo (scripts/setup.sh installs them).
set -euo pipefail

zembra=$(realpath "$1")
for tool in Xvfb openbox xdotool xprop xwininfo; do
    command -v "$tool" >/dev/null || { echo "window_manager_test: $tool is missing" >&2; exit 1; }
done

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/x_session.sh"
work=$(mktemp -d /tmp/zembra-wm-test.XXXXXX)
app=
cleanup() {
    [[ -z $app ]] || kill "$app" 2>/dev/null || true
    stop_x_session
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "window_manager_test: $*" >&2
    for log in "$work"/*.log; do
        echo "--- $(basename "$log")" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

start_x_session "$work" 1024x768 || fail "no X session"

export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb LANG=C.UTF-8
mkdir -m 700 "$XDG_RUNTIME_DIR"
(cd "$work" && exec "$zembra") >"$work/zembra.log" 2>&1 &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --classname zembra | head -n 1) || true
[[ -n $window ]] || fail "the window did not appear"

# The frame from outside: the client's place and size, widened by the frame's extents.
frame_geometry() {
    local left right top bottom x y width height
    IFS=', ' read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
        sed -n 's/.* = //p')
    [[ -n ${bottom:-} ]] || return 1
    x=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
    width=$(xwininfo -id "$window" | sed -n 's/.*Width: *//p')
    height=$(xwininfo -id "$window" | sed -n 's/.*Height: *//p')
    echo "$((width + left + right))x$((height + top + bottom))+$((x - left))+$((y - top))"
}

expected="638x362+$(((1024 - 638) / 2))+$(((768 - 362) / 2))"
# The window fits its frame once the window manager has framed it.
measured=
for _ in $(seq 100); do
    measured=$(frame_geometry) || measured=
    [[ $measured == "$expected" ]] && break
    sleep 0.1
done
[[ $measured == "$expected" ]] || fail "frame is ${measured:-unknown}, expected $expected"
echo "window_manager_test: frame $measured (size, then top-left corner on a 1024x768 screen)"

# The focus starts on the directory list: five Tabs reach 追加.
xdotool windowactivate --sync "$window" || xdotool windowfocus --sync "$window"
xdotool key --delay 50 Tab Tab Tab Tab Tab c
for _ in $(seq 100); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "C on the 追加 button did not press 閉じる(C)"
status=0
wait "$app" || status=$?
((status == 0)) || fail "the program ended with status $status"
echo "window_manager_test: C on a button closed the window (status 0)"
