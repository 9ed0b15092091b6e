#!/usr/bin/env bash
# Builds two deep trees, a long chain of one-letter directories and a shorter one of 255-byte
# names, runs find and zembra-run over each and prints their time and peak RSS as a Markdown table.
# See bench/README.md.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    cat <<'EOF'
usage: bench/deep-tree.sh [options] [DIR]
Makes DIR (default: a new directory under $TMPDIR or /tmp; a given DIR must not exist) with
  chain/  25,000 nested directories named d, a file x at the bottom and a copy of it at the top
  long/   3,000 nested directories with 255-byte names, the same two files
then times find and zembra-run --stats --mode M --sub over each (chain/ under ulimit -n 256)
and removes DIR again.
  --chain-levels N  levels of chain/ (default 25000)
  --long-levels N   levels of long/ (default 3000)
  --modes LIST      comma-separated modes of zembra-run (default name,date,strict)
  --runs N          timed runs of each command, after one untimed run (default 3)
  --keep            leave DIR in place (rm -rf removes it, at any depth)
zembra-run is $ZEMBRA_RUN, or build/bin/zembra-run of this repository.
EOF
}

chain_levels=25000
long_levels=3000
modes=name,date,strict
runs=3
keep=no
dir=
while (($# > 0)); do
    case $1 in
    --chain-levels) chain_levels=$2; shift 2 ;;
    --long-levels) long_levels=$2; shift 2 ;;
    --modes) modes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --keep) keep=yes; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "deep-tree.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *)
        [[ -z $dir ]] || { echo "deep-tree.sh: one DIR only" >&2; exit 2; }
        dir=$1; shift ;;
    esac
done
[[ $chain_levels =~ ^[1-9][0-9]*$ && $long_levels =~ ^[1-9][0-9]*$ && $runs =~ ^[1-9][0-9]*$ ]] ||
    { echo "deep-tree.sh: --chain-levels, --long-levels and --runs take a count" >&2; exit 2; }
[[ $modes =~ ^(name|date|strict)(,(name|date|strict))*$ ]] ||
    { echo "deep-tree.sh: --modes takes name, date and strict, comma-separated" >&2; exit 2; }

repo=$(cd "$BENCH_DIR/.." && pwd -P)
zembra=${ZEMBRA_RUN:-$repo/build/bin/zembra-run}
[[ -x $zembra ]] || { echo "deep-tree.sh: $zembra is missing (build it, or set ZEMBRA_RUN)" >&2; exit 2; }
measure=$(bench_tool measure)
deep_chain=$(bench_tool deep_chain)

if [[ -n $dir ]]; then
    mkdir "$dir"
else
    dir=$(mktemp -d "${TMPDIR:-/tmp}/zembra-deep.XXXXXX")
fi
dir=$(cd "$dir" && pwd -P)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zembra-deep-scratch.XXXXXX")
# GNU rm walks with openat and few descriptors, so it removes a chain of any depth; 25,000 levels
# take some seconds.
cleanup() {
    rm -rf "$scratch"
    if [[ $keep == no ]]; then
        echo "deep-tree.sh: removing $dir" >&2
        rm -rf "$dir"
    fi
}
trap cleanup EXIT
mkdir "$scratch/empty"

echo "deep-tree.sh: making the trees in $dir" >&2
"$deep_chain" "$chain_levels" "$dir/chain" >&2
"$deep_chain" --name-length 255 "$long_levels" "$dir/long" >&2

# Sets `argv` to a command over TREE: find, or zembra-run in MODE.
command_for() { # what tree
    case $1 in
    find) argv=(find "$2" -type f -printf '%s %T@ %p\n') ;;
    *) argv=("$zembra" --stats --mode "$1" --sub "$2") ;;
    esac
}

# Runs a command once under the descriptor limit of its tree; prints measure's line.
run_once() { # what tree fd-limit
    command_for "$1" "$2"
    (
        ulimit -n "$3"
        "$measure" --stderr "$scratch/err" -- "${argv[@]}"
    )
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

# The memory zembra-run needs before it finds any file; its peak over a tree is read above it.
empty_rss=$(for _ in 1 2 3; do "$measure" -- "$zembra" --sub "$scratch/empty" | cut -d' ' -f2; done | median)

rows=()
# One row: the median time and the largest RSS of `runs` runs after an untimed one, the first
# status other than 0 if any, and what zembra-run's --stats found: the two x files are one pair in
# every mode, so anything else is marked.
measure_row() { # tree-label what tree fd-limit
    local label=$1 what=$2 tree=$3 limit=$4 line secs rss status err verdict=0 found=– above=– peak
    run_once "$what" "$tree" "$limit" >/dev/null
    : >"$scratch/res"
    for ((r = 0; r < runs; r++)); do
        line=$(run_once "$what" "$tree" "$limit")
        echo "$line" >>"$scratch/res"
        read -r secs rss status _ <<<"$line"
        echo "deep-tree.sh: $label, $what: $secs s, $rss KiB, status $status" >&2
        if [[ $status != 0 && $verdict == 0 ]]; then
            err=$(head -c 120 "$scratch/err" | tr '\n' ' ')
            verdict="$status ⚠${err:+ ${err% }}"
        fi
    done
    peak=$(cut -d' ' -f2 "$scratch/res" | sort -n | tail -1)
    local name="find -printf"
    if [[ $what != find ]]; then
        name="zembra-run --mode $what"
        above=$((peak - empty_rss))
        found=$(grep -o 'files=[0-9]* pairs=[0-9]*' "$scratch/err" || true)
        [[ $found == "files=2 pairs=1" ]] || found="${found:-nothing} ⚠"
    fi
    rows+=("$(printf '| %s | %s | %s | %.3f | %.1f | %s | %s | %s |' "$label" "$name" "$runs" \
        "$(cut -d' ' -f1 "$scratch/res" | median)" "$(awk "BEGIN {print $peak / 1024}")" \
        "$above" "$verdict" "$found")")
}

IFS=, read -r -a mode_list <<<"$modes"
chain_label="chain: $chain_levels levels of 1-byte names, ulimit -n 256"
long_label="long: $long_levels levels of 255-byte names"
for what in find "${mode_list[@]}"; do
    measure_row "$chain_label" "$what" "$dir/chain" 256
done
for what in find "${mode_list[@]}"; do
    measure_row "$long_label" "$what" "$dir/long" "$(ulimit -n)"
done

echo "### Deep trees"
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, Linux $(uname -r), load average" \
    "$(cut -d' ' -f1 /proc/loadavg) at the end; warm cache, one untimed run each, then the median of $runs."
echo "zembra-run: \`$zembra\`; its empty run peaks at $empty_rss KiB."
echo
echo "| tree | command | runs | median s | peak RSS MiB | KiB above zembra-run's empty run | status | found |"
echo "|---|---|--:|--:|--:|--:|---|---|"
printf '%s\n' "${rows[@]}"
