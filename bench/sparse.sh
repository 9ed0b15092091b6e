#!/usr/bin/env bash
# Two large sparse files that differ in one byte of their last stretch of data: zembra-run's
# content mode against reading their data once. See bench/README.md.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    cat <<'EOF_USAGE'
usage: bench/sparse.sh [--size BYTES] [--stretches N] [--runs N] [--keep] [DIR]
Makes DIR (default: a new directory under $TMPDIR or /tmp; a given DIR must not exist) with two
sparse files a and b of --size bytes (default 20 GiB) holding data in --stretches stretches of
1 MiB (default 16), the same but for one byte in the last; then times, warm, one untimed run
and --runs timed ones (default 5) each of
  read      bench sparse-files read DIR/a DIR/b: their data read once, holes left out
  content   zembra-run --mode content DIR
prints the medians as a Markdown table with content ÷ read (target: at most 2) and removes DIR
again unless --keep. zembra-run is $ZEMBRA_RUN, or build/bin/zembra-run of this repository.
EOF_USAGE
}

size=$((20 << 30))
stretches=16
runs=5
keep=no
dir=
while (($# > 0)); do
    case $1 in
    --size) size=$2; shift 2 ;;
    --stretches) stretches=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --keep) keep=yes; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "sparse.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *)
        [[ -z $dir ]] || { echo "sparse.sh: one DIR only" >&2; exit 2; }
        dir=$1; shift ;;
    esac
done
[[ $size =~ ^[1-9][0-9]*$ && $stretches =~ ^[1-9][0-9]*$ && $runs =~ ^[1-9][0-9]*$ ]] ||
    { echo "sparse.sh: --size, --stretches and --runs take a count" >&2; exit 2; }

repo=$(cd "$BENCH_DIR/.." && pwd -P)
zembra=${ZEMBRA_RUN:-$repo/build/bin/zembra-run}
[[ -x $zembra ]] || { echo "sparse.sh: $zembra is missing (build it, or set ZEMBRA_RUN)" >&2; exit 2; }
measure=$(bench_tool measure)
sparse=$(bench_tool sparse_files)

if [[ -n $dir ]]; then
    mkdir "$dir"
else
    dir=$(mktemp -d "${TMPDIR:-/tmp}/zembra-sparse.XXXXXX")
fi
dir=$(cd "$dir" && pwd -P)
cleanup() { [[ $keep == yes ]] || rm -rf "$dir"; }
trap cleanup EXIT
"$sparse" make --size "$size" --stretches "$stretches" "$dir" >&2

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

# The median wall time of `runs` runs after an untimed one; a run that fails stops the script.
time_of() {
    local line status
    "$measure" -- "$@" >/dev/null
    for ((r = 0; r < runs; r++)); do
        line=$("$measure" -- "$@")
        read -r _ _ status _ <<<"$line"
        [[ $status == 0 ]] || { echo "sparse.sh: $* ended with $status" >&2; exit 1; }
        echo "$line" | cut -d' ' -f1
    done | median
}

read_s=$(time_of "$sparse" read "$dir/a" "$dir/b")
content_s=$(time_of "$zembra" --mode content "$dir")

echo "### Two sparse files of $size bytes, $stretches stretches of 1 MiB data each"
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, Linux $(uname -r), $(stat -f -c %T "$dir")," \
    "warm cache, one untimed run each, then the median of $runs."
echo
echo "| command | median s |"
echo "|---|--:|"
echo "| read their data once | $read_s |"
echo "| zembra-run --mode content | $content_s |"
echo
awk "BEGIN {printf \"content ÷ read: %.2f (target: at most 2)\n\", $content_s / $read_s}"
