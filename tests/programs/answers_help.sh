#!/usr/bin/env bash
# answers_help.sh PROGRAM: PROGRAM --help prints its usage on standard output and nothing on
# standard error, and exits 0 at once, needing no display, rather than taking "--help" for
# an argument to work on.
set -uo pipefail
program=$1
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" --help >"$out" 2>"$err"
status=$?
fail() {
    echo "answers_help: $program --help: $1" >&2
    cat "$err" >&2
    exit 1
}
((status == 0)) || fail "exit status $status"
head -n 1 "$out" | grep -q '^usage: ' || fail "no usage line on standard output"
[[ ! -s $err ]] || fail "wrote to standard error"
echo "answers_help: $(basename "$program") --help: $(head -n 1 "$out")"
