# shellcheck shell=bash
# Sourced: a private X screen with a window manager, for scripts and tests that run the real
# window as a user would. Needs Xvfb, openbox, xdotool and xprop (scripts/setup.sh).
#
#   start_x_session WORKDIR [WIDTHxHEIGHT]   starts Xvfb and openbox, exports DISPLAY; logs
#                                             go to WORKDIR
#   stop_x_session                            ends both
#   wait_for WHAT COMMAND...                  retries COMMAND for up to 20 s, else fails

X_SESSION_PIDS=()

wait_for() {
    local what=$1
    shift
    for _ in $(seq 200); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "x_session: $what: timed out" >&2
    return 1
}

start_x_session() {
    local work=$1 screen=${2:-1024x768}
    # Xvfb picks a free display itself, so that sessions side by side never share one.
    exec {fd}>"$work/display"
    # -noreset: an X server resets when its last client leaves, refusing connections meanwhile,
    # and the probes below are such clients.
    Xvfb -displayfd "$fd" -screen 0 "${screen}x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    X_SESSION_PIDS+=($!)
    exec {fd}>&-
    wait_for "Xvfb starts" test -s "$work/display" || return 1
    export DISPLAY=:$(head -n 1 "$work/display")
    wait_for "the display answers" xdotool getmouselocation || return 1
    openbox >"$work/openbox.log" 2>&1 &
    X_SESSION_PIDS+=($!)
    wait_for "openbox takes the screen" \
        sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

stop_x_session() {
    local pid
    for pid in "${X_SESSION_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${X_SESSION_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    X_SESSION_PIDS=()
}
