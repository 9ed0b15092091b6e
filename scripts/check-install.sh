#!/usr/bin/env bash
# check-install.sh [ZEMBRA.deb]: installs the package as a user would (apt-get install), starts
# the window from its menu entry under a private X screen with a window manager, reads the
# manual pages, then purges the package and checks that nothing of it is left. Changes the
# system: run it as root on a machine where ZEMBRA is not installed otherwise.
# Default package: the one scripts/package.sh left in build-pkg/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath "${1:-$(ls "$root"/build-pkg/zembra_*.deb)}")
source "$root/scripts/x_session.sh"

say() { echo "check-install: $*"; }
fail() {
    echo "check-install: $*" >&2
    exit 1
}
dpkg -s zembra >/dev/null 2>&1 && fail "zembra is installed already; purge it first"

work=$(mktemp -d)
app=
cleanup() {
    [[ -z $app ]] || kill "$app" 2>/dev/null || true
    stop_x_session
    rm -rf "$work"
}
trap cleanup EXIT

say "apt-get install $deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/install.log" ||
    fail "apt-get install failed: $(tail -n 5 "$work/install.log")"
dpkg -L zembra >"$work/files"
say "installed $(wc -l <"$work/files") paths, $(grep -c '^/usr/bin/' "$work/files") programs"

entry=$(grep '^/usr/share/applications/.*\.desktop$' "$work/files") || fail "no menu entry"
command=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
ls /usr/share/icons/hicolor/*/apps/"$icon".png >/dev/null || fail "no icon named $icon"
for page in zembra zembra-run; do
    man -w "$page" >/dev/null || fail "man $page finds no page"
done
say "menu entry $entry: Exec=$command, Icon=$icon; man zembra and man zembra-run found"

start_x_session "$work" || fail "no X session"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
(cd "$work" && exec sh -c "$command") >"$work/zembra.log" 2>&1 &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --classname zembra | head -n 1) || true
[[ -n $window ]] || fail "the menu entry's command showed no window: $(cat "$work/zembra.log")"
title=$(xdotool getwindowname "$window")
[[ $title == ZEMBRA ]] || fail "window title is '$title'"
kill "$app"
wait "$app" 2>/dev/null || true
app=
say "the menu entry's command opened the window '$title'"

say "apt-get purge zembra"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq zembra >"$work/purge.log" ||
    fail "apt-get purge failed: $(tail -n 5 "$work/purge.log")"
left=()
while IFS= read -r path; do
    # A directory that other packages share stays; one that is ours alone must go.
    if [[ -d $path && ! -L $path ]]; then
        dpkg -S "$path" >/dev/null 2>&1 || [[ -n $(ls -A "$path") ]] || left+=("$path")
    elif [[ -e $path || -L $path ]]; then
        left+=("$path")
    fi
done <"$work/files"
((${#left[@]} == 0)) || fail "left after purge: ${left[*]}"
found=$(find / -xdev \( -path /proc -o -path /sys -o -path /tmp -o -path /work -o -path "$root" \) \
    -prune -o -iname '*zembra*' -print 2>/dev/null)
[[ -z $found ]] || fail "left after purge: $found"
say "purged: none of the $(wc -l <"$work/files") paths is left, no file named *zembra* outside /tmp and /work"
