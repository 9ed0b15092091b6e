#!/usr/bin/env bash
# Times zembra-run over a tree 40 directories deep with a pattern of K "**/a/" and a last
# component that no path holds, for K = 1 .. 12: the cost of a pattern should grow with K and the
# depth, not with a power of K. Prints a Markdown table. See bench/README.md.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    cat <<'EOF2'
usage: bench/deep-patterns.sh [--depth N] [--most K] [--runs N]
Makes a chain of N (default 40) directories named a under a new directory in $TMPDIR or /tmp,
with a file at each level, and times zembra-run --sub over it with --exclude '**/a/**/a/.../zz'
(K copies of **/a/, K = 1 .. --most, default 12), the median of --runs (default 3) runs each.
zembra-run is $ZEMBRA_RUN, or build/bin/zembra-run of this repository.
EOF2
}

depth=40
most=12
runs=3
while (($# > 0)); do
    case $1 in
    --depth) depth=$2; shift 2 ;;
    --most) most=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "deep-patterns.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
    esac
done

repo=$(cd "$BENCH_DIR/.." && pwd -P)
zembra=${ZEMBRA_RUN:-$repo/build/bin/zembra-run}
[[ -x $zembra ]] || { echo "deep-patterns.sh: $zembra is missing" >&2; exit 2; }
measure=$(bench_tool measure)
dir=$(mktemp -d "${TMPDIR:-/tmp}/zembra-patterns.XXXXXX")
trap 'rm -rf "$dir"' EXIT
path=$dir
for ((i = 0; i < depth; i++)); do
    path+=/a
    mkdir "$path"
    echo "$i" >"$path/f"
done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

echo "### A pattern of K **/a/ over a chain $depth deep"
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), zembra-run \`$zembra\`, median of $runs runs."
echo
echo "| K | median s |"
echo "|--:|--:|"
pattern=
for ((k = 1; k <= most; k++)); do
    pattern+='**/a/'
    for ((r = 0; r < runs; r++)); do
        "$measure" -- "$zembra" --exclude "${pattern}zz" --sub "$dir" | cut -d' ' -f1
    done >"$dir.times"
    echo "| $k | $(median <"$dir.times") |"
done
rm -f "$dir.times"
