# shellcheck shell=bash
# Sourced by the bench scripts: builds a bench tool from bench/NAME.cpp into bench/.build/ when it
# is missing or older than its source, and prints its path. Build messages go to stderr.
BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

bench_tool() {
    local name=$1
    local src="$BENCH_DIR/$name.cpp"
    local bin="$BENCH_DIR/.build/$name"
    if [[ ! -x $bin || $src -nt $bin ]]; then
        mkdir -p "$BENCH_DIR/.build"
        echo "bench: building $name" >&2
        # Built under a private name and moved, so two scripts starting at once never run a
        # half-written binary.
        "${CXX:-g++}" -O2 -std=c++20 -Wall -Wextra -Wshadow -o "$bin.$$" "$src"
        mv -f "$bin.$$" "$bin"
    fi
    printf '%s\n' "$bin"
}
