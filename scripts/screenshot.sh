#!/usr/bin/env bash
# Takes docs/screenshot.png: the window with the pairs that a run over a small tree of
# Japanese-named files and a backup of them, marked for deletion, has reported, and the plan
# dialog it shows before anything goes, under a private Xvfb display. Nothing is removed: the dialog
# is left with やめる. Needs xvfb, xauth and xdotool.
# ZEMBRA_BUILD_DIR names the build directory (default: build).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEMBRA_BUILD_DIR:-$root/build}
out=$root/docs/screenshot.png

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done
if [[ ! -x $build/bin/zembra || ! -x $build/bin/zembra-grab ]]; then
    cmake -S "$root" -B "$build"
    cmake --build "$build" -j2 --target zembra zembra-grab
fi

work=$(mktemp -d /tmp/zembra-shot.XXXXXX)
xvfb_pid=
app_pid=
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The tree, and a backup of some of its files beside it.
tree=$work/写真整理
backup=$work/backup
mkdir -p "$tree/写真/2023" "$tree/文書" "$backup/写真" "$backup/文書"
printf 'fireworks' >"$tree/写真/2023/花火.jpg"
printf 'fireworks' >"$backup/写真/花火.jpg"
printf 'report' >"$tree/文書/報告書.txt"
printf 'report' >"$backup/文書/報告書.txt"
printf 'notes' >"$tree/文書/メモ.txt"
printf 'readme' >"$tree/readme.txt"
printf 'readme' >"$backup/readme.txt"
# A file changed in the instant before a scan proves nothing by its stat, and a run leaves it.
sleep 1

# A free display number.
display=90
while [[ -e /tmp/.X$display-lock || -e /tmp/.X11-unix/X$display ]]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=:$display
for _ in $(seq 50); do
    xdotool getmouselocation >/dev/null 2>&1 && break
    sleep 0.1
done

export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8

# Started inside the tree, the path field already holds it.
(cd "$tree" && exec "$build/bin/zembra") >"$work/zembra.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --classname zembra | head -n 1)
[[ -n $window ]] || { echo "screenshot.sh: the window did not appear" >&2; exit 1; }
xdotool windowfocus --sync "$window"
sleep 0.5

# The focus starts on the directory list: five Tabs reach 追加, which registers the tree.
xdotool key --delay 100 Tab Tab Tab Tab Tab space
sleep 0.3
# Back to the path field for the backup, relative to the tree; 消去する before it; 追加; Start.
xdotool key --delay 100 shift+Tab ctrl+a
xdotool type --delay 50 ../backup
xdotool key --delay 100 shift+Tab space Tab Tab space Tab space
sleep 1.5

# The plan dialog is the window of the program that appeared last. Moved down to just below
# the report pane, it leaves the report of pairs in sight above it.
dialog=$(xdotool search --onlyvisible --classname zembra | grep -vx "$window" | tail -n 1)
[[ -n $dialog ]] || { echo "screenshot.sh: the plan dialog did not appear" >&2; exit 1; }
xdotool windowmove --sync "$window" 0 0
xdotool windowmove --sync "$dialog" 0 194
sleep 0.5
right=0 bottom=0
for id in "$window" "$dialog"; do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    ((X + WIDTH > right)) && right=$((X + WIDTH))
    ((Y + HEIGHT > bottom)) && bottom=$((Y + HEIGHT))
done

mkdir -p "$(dirname "$out")"
"$build/bin/zembra-grab" "$out" 0 0 0 "$right" "$bottom"
xdotool key Escape
echo "screenshot.sh: wrote $out"
