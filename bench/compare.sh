#!/usr/bin/env bash
# Times zembra-run beside the machine's limits and the duplicate finders a user would pick
# instead, on one tree, and prints a Markdown table. See bench/README.md.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    cat <<'EOF'
usage: bench/compare.sh [options] TREE
  --runs N          timed runs of find, the read limit and zembra-run (default 5, at least 5
                    for a median the targets may quote; 3 with --cold)
  --peer-runs N     timed runs of fdupes, jdupes and rmlint (default: as --runs)
  --max-seconds S   cap on one run of any tool; a tool over the cap is dropped (default: none)
  --tools LIST      comma-separated subset of: find,read,read-size,fdupes,jdupes,rmlint,
                    zembra-name,zembra-date,zembra-strict,zembra-content (default: all)
  --baseline PATH   another zembra-run (say, built before a change) timed beside this one, in
                    the same rounds, for every mode measured
  --cold            start every run, warm-up included, of every tool from a cold cache:
                    sync, then drop the page cache, dentries and inodes (needs root)
  --no-warm-read    do not read every file before the runs; each tool's warm-up run still
                    brings in what it touches. For a tree larger than the page cache (XL),
                    which reading whole would only push its own metadata out of
The tree is never written to: zembra-run runs without --del, rmlint writes into a temporary
directory. zembra-run is $ZEMBRA_RUN, or build/bin/zembra-run of this repository.
EOF
}

command_line="bench/compare.sh $*"
runs=
peer_runs=
cold=no
warm_read=yes
baseline=
max_seconds=0
only=
tree=
while (($# > 0)); do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --peer-runs) peer_runs=$2; shift 2 ;;
    --max-seconds) max_seconds=$2; shift 2 ;;
    --tools) only=$2; shift 2 ;;
    --cold) cold=yes; shift ;;
    --no-warm-read) warm_read=no; shift ;;
    --baseline) baseline=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "compare.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *)
        [[ -z $tree ]] || { echo "compare.sh: one TREE only" >&2; exit 2; }
        tree=$1; shift ;;
    esac
done
[[ -n $tree && -d $tree ]] || { usage >&2; exit 2; }
[[ -z $baseline || -x $baseline ]] || { echo "compare.sh: --baseline $baseline is no program" >&2; exit 2; }
# A cold run costs a sync and a refill of the cache besides the run itself; 3 is what the issue's
# cold figures are medians of.
if [[ $cold == yes ]]; then
    runs=${runs:-3}
fi
runs=${runs:-5}
peer_runs=${peer_runs:-$runs}
[[ $runs =~ ^[1-9][0-9]*$ && $peer_runs =~ ^[1-9][0-9]*$ && $max_seconds =~ ^[0-9]+(\.[0-9]+)?$ ]] ||
    { echo "compare.sh: --runs and --peer-runs take a count, --max-seconds seconds" >&2; exit 2; }

# Empties the page cache, dentries and inodes, so that the next run reads the tree, and the
# program itself, from the disk. sync first: dirty pages cannot be dropped.
drop_caches() {
    sync && echo 3 >/proc/sys/vm/drop_caches
}

# A run that only believed it was cold would give figures nobody could tell from warm ones, so
# --cold stops unless the first drop works (root in a container may still be denied it).
if [[ $cold == yes ]]; then
    if ((EUID != 0)); then
        echo "compare.sh: --cold drops the page cache before every run, which needs root" >&2
        exit 2
    fi
    if ! drop_caches; then
        echo "compare.sh: --cold: cannot write /proc/sys/vm/drop_caches here" >&2
        exit 2
    fi
fi

tree=$(cd "$tree" && pwd -P)
repo=$(cd "$BENCH_DIR/.." && pwd -P)
zembra=${ZEMBRA_RUN:-$repo/build/bin/zembra-run}

measure=$(bench_tool measure)
lister=$(bench_tool name_size_groups)
reader=$(bench_tool read_files)

work=$(mktemp -d "${TMPDIR:-/tmp}/zembra-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
case "$work/" in "$tree"/*)
    echo "compare.sh: the scratch directory $work lies inside TREE; set TMPDIR elsewhere" >&2
    exit 2 ;;
esac
# Anything that writes into its current directory (rmlint's default outputs) writes here.
cd "$work"
mkdir empty

all_tools=(find read read-size fdupes jdupes rmlint zembra-name zembra-date zembra-strict zembra-content)
peers=(fdupes jdupes rmlint)

is_peer() { [[ " ${peers[*]} " == *" $1 "* ]]; }

label() {
    case $1 in
    find) echo "find -printf (walk limit)" ;;
    read) echo "read limit (same name and size)" ;;
    read-size) echo "read limit (same size)" ;;
    fdupes | jdupes) echo "$1 -q -r" ;;
    rmlint) echo "rmlint -T df --without-fiemap" ;;
    zembra-*) echo "zembra-run --mode ${1#zembra-}" ;;
    base-*) echo "baseline zembra-run --mode ${1#base-}" ;;
    esac
}

# Sets `argv` to the command of a tool. zembra-run never gets --del.
tool_argv() {
    case $1 in
    find) argv=(find "$tree" -type f -printf '%s %T@ %p\n') ;;
    read) argv=("$reader" "$work/read.list") ;;
    read-size) argv=("$reader" "$work/read-size.list") ;;
    # -q: fdupes writes a progress line per file to stderr even when it is no terminal.
    fdupes) argv=(fdupes -q -r "$tree") ;;
    jdupes) argv=(jdupes -q -r "$tree") ;;
    # This disk reports itself rotational, where rmlint by default orders reads by extent and
    # syncs each file first: here that only costs, with a warm cache and from a cold one alike.
    rmlint) argv=(rmlint -T df --without-fiemap -o fdupes:stdout "$tree") ;;
    zembra-*) argv=("$zembra" --mode "${1#zembra-}" --sub "$tree") ;;
    base-*) argv=("$baseline" --mode "${1#base-}" --sub "$tree") ;;
    esac
}

available() {
    case $1 in
    find | read | read-size) return 0 ;;
    zembra-*) [[ -x $zembra ]] ;;
    *) command -v "$1" >/dev/null ;;
    esac
}

notes=()
tools=()
for t in "${all_tools[@]}"; do
    if [[ -n $only && ",$only," != *",$t,"* ]]; then
        continue
    fi
    if available "$t"; then
        tools+=("$t")
        # Beside its mode, so that both see the same state of the machine in every round.
        if [[ $t == zembra-* && -n $baseline ]]; then
            # A baseline built before a mode existed would only fail its runs.
            if "$baseline" --mode "${t#zembra-}" --version >/dev/null 2>&1; then
                tools+=("base-${t#zembra-}")
            else
                notes+=("baseline zembra-run --mode ${t#zembra-}: skipped, the baseline has no such mode")
            fi
        fi
    elif [[ $t == zembra-* ]]; then
        notes+=("$(label "$t"): skipped, $zembra is missing (build it, or set ZEMBRA_RUN)")
    else
        notes+=("$t: skipped, not installed (bench/setup.sh installs it)")
    fi
done

# --- the tree, the read list, a warm cache ------------------------------------------------------

# Other work on the machine skews every figure; the load is printed with the table.
load_start=$(cut -d' ' -f1 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
# Other work on the disk skews cold figures in the same way.
io_start=$(awk '/^some/ {sub("avg60=", "", $3); print $3}' /proc/pressure/io 2>/dev/null || true)
if awk "BEGIN {exit !($load_start > $(nproc) / 2)}"; then
    notes+=("the load average was $load_start when the run began: other work shared the $(nproc) cores")
fi

echo "compare.sh: listing $tree" >&2
"$lister" --all "$tree" >all.list 2>all.count
"$lister" "$tree" >read.list 2>read.count
"$lister" --size "$tree" >read-size.list 2>read-size.count
read -r tree_files tree_bytes <all.count
read -r read_files read_bytes <read.count
read -r size_files size_bytes <read-size.count
if [[ $cold == yes ]]; then
    echo "compare.sh: $tree_files files; read limit $read_files files; cold: caches dropped before each run" >&2
elif [[ $warm_read == yes ]]; then
    echo "compare.sh: $tree_files files; read limit $read_files files; warming the cache" >&2
    "$reader" all.list >/dev/null
else
    echo "compare.sh: $tree_files files; read limit $read_files files; warm-up runs only" >&2
fi

declare -A count dropped status_note
# Runs one tool once; appends measure's line (seconds, RSS KiB, status, CPU seconds) to res.TOOL
# unless it is the warm-up.
run_once() {
    local t=$1 record=$2 line secs rss status cpu
    tool_argv "$t"
    if [[ $cold == yes ]] && ! drop_caches; then
        echo "compare.sh: dropping the caches failed; the run would not be cold" >&2
        exit 1
    fi
    line=$("$measure" --max-seconds "$max_seconds" --stderr "err.$t" -- "${argv[@]}")
    read -r secs rss status cpu <<<"$line"
    if [[ $status == timeout ]]; then
        dropped[$t]="over the cap of $max_seconds s"
        echo "compare.sh: $t went over the cap of $max_seconds s and is dropped" >&2
        return
    fi
    [[ $status == 0 ]] || status_note[$t]="exit $status (stderr: $(head -c 200 "err.$t" | tr '\n' ' '))"
    if [[ $record == yes ]]; then
        echo "$line" >>"res.$t"
        count[$t]=$((${count[$t]:-0} + 1))
    fi
    printf 'compare.sh: %-14s %9.3f s %8d KiB  CPU %7.3f s  %s\n' "$t" "$secs" "$rss" "$cpu" "$status" >&2
}

echo "compare.sh: warm-up run of each tool" >&2
for t in "${tools[@]}"; do
    run_once "$t" no
done

# Rounds interleave the tools, each round starting one tool later, so that a drift of the
# machine during the run spreads over all of them.
rounds=$((runs > peer_runs ? runs : peer_runs))
n=${#tools[@]}
for ((r = 0; r < rounds; r++)); do
    echo "compare.sh: round $((r + 1))/$rounds" >&2
    for ((k = 0; k < n; k++)); do
        t=${tools[$(((k + r) % n))]}
        wanted=$runs
        is_peer "$t" && wanted=$peer_runs
        [[ -z ${dropped[$t]:-} && ${count[$t]:-0} -lt $wanted ]] || continue
        run_once "$t" yes
    done
done

# The memory of an empty run: what zembra-run needs before it finds any file.
empty_rss=
if [[ " ${tools[*]} " == *" zembra-"* ]]; then
    # What loading the program from the disk costs, a part of every cold figure of zembra-run.
    if [[ $cold == yes ]]; then
        drop_caches
        secs=$("$measure" -- "$zembra" --mode name --sub "$work/empty" | awk '{printf "%.3f", $1}')
        notes+=("zembra-run over an empty directory from a cold cache (loading the program): $secs s")
    fi
    for _ in 1 2 3; do
        "$measure" -- "$zembra" --mode name --sub "$work/empty" | cut -d' ' -f2
    done | sort -n | sed -n 2p >empty.rss
    empty_rss=$(cat empty.rss)
fi

# --- the table --------------------------------------------------------------------------------

median() { sort -n | awk '{v[NR] = $1} END {if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

declare -A med peak cpu_med
for t in "${tools[@]}"; do
    [[ -s res.$t ]] || continue
    med[$t]=$(cut -d' ' -f1 "res.$t" | median)
    cpu_med[$t]=$(cut -d' ' -f4 "res.$t" | median)
    peak[$t]=$(cut -d' ' -f2 "res.$t" | sort -n | tail -1)
done

best_peer=
for t in "${peers[@]}"; do
    [[ -n ${med[$t]:-} ]] || continue
    if [[ -z $best_peer ]] || awk "BEGIN {exit !(${med[$t]} < ${med[$best_peer]})}"; then
        best_peer=$t
    fi
done

ratio() { # a b -> a/b, or a dash
    if [[ -n ${1:-} && -n ${2:-} ]]; then awk "BEGIN {printf \"%.2f\", $1 / $2}"; else echo "–"; fi
}
mib() { awk "BEGIN {printf \"%.1f\", $1 / 1048576}"; }

cpu=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
cache="warm cache"
[[ $cold == no ]] || cache="cold cache"
echo "### $tree, $cache"
echo
echo "$started, $(nproc) cores ($cpu), Linux $(uname -r)," \
    "load average $load_start at the start, $(cut -d' ' -f1 /proc/loadavg) at the end."
echo "Tree: $tree_files files, $(mib "$tree_bytes") MiB. Read limit: $read_files files sharing a name" \
    "and a size, $(mib "$read_bytes") MiB; $size_files non-empty files sharing a size, $(mib "$size_bytes") MiB."
if [[ $cold == yes ]]; then
    echo "Cold cache: \`sync; echo 3 > /proc/sys/vm/drop_caches\` before every run of every tool, warm-up included." \
        "${io_start:+I/O pressure (some, avg60) $io_start % at the start.}"
elif [[ $warm_read == yes ]]; then
    echo "Warm cache: every file read once before the runs."
else
    echo "Warm cache: no file read before the runs; each tool's warm-up run brought in what it touches."
fi
echo "One warm-up run each, then interleaved rounds: median of $runs runs" \
    "($peer_runs for fdupes, jdupes, rmlint); CPU is user + system time (median), peak RSS the largest of those runs."
echo "Command: \`$command_line\`"
echo
echo "| tool | runs | median s | CPU s | peak RSS MiB | × find | × fastest peer |"
echo "|---|--:|--:|--:|--:|--:|--:|"
for t in "${tools[@]}"; do
    name=$(label "$t")
    [[ $t != "${best_peer:-none}" ]] || name="$name (fastest peer)"
    [[ -z ${status_note[$t]:-} ]] || name="$name ⚠"
    if [[ -z ${med[$t]:-} ]]; then
        echo "| $name | 0 | ${dropped[$t]:-no run} | | | | |"
        continue
    fi
    printf '| %s | %s | %.3f | %.3f | %s | %s | %s |\n' "$name" "${count[$t]}" "${med[$t]}" "${cpu_med[$t]}" \
        "$(awk "BEGIN {printf \"%.1f\", ${peak[$t]} / 1024}")" \
        "$(ratio "${med[$t]}" "${med[find]:-}")" \
        "$(ratio "${med[$t]}" "${med[${best_peer:-none}]:-}")"
done
echo

# The issue's target lines, as ratios of this run's medians. A target holds for one tree (M, B, L
# or the Q preset) and one cache state; the figures are printed for any tree, each with the target
# it is read against, since only the person running this knows which tree it is.
targets=()
add_target() { targets+=("$*"); }
target_for() { # warm-target cold-target -> the one for this run
    if [[ $cold == yes ]]; then echo "$2"; else echo "$1"; fi
}
if [[ -n ${med[zembra-strict]:-} && -n ${med[find]:-} ]]; then
    add_target "strict ÷ find = $(ratio "${med[zembra-strict]}" "${med[find]}")" \
        "($(target_for "no warm target; cold ≤ 1.5 on M" "target ≤ 1.5 on M, cold"))"
fi
if [[ -n ${med[zembra-name]:-} && -n ${med[find]:-} ]]; then
    add_target "name ÷ find = $(ratio "${med[zembra-name]}" "${med[find]}")" \
        "($(target_for "target ≤ 0.75 on M, warm" "target ≤ 0.8 on M, cold"))"
fi
if [[ -n ${med[zembra-strict]:-} && -n ${med[jdupes]:-} ]]; then
    add_target "jdupes ÷ strict = $(ratio "${med[jdupes]}" "${med[zembra-strict]}")" \
        "($(target_for "target ≥ 3 on M and B, warm" "no cold target; warm ≥ 3 on M and B"))"
fi
if [[ -n ${med[zembra-strict]:-} && -n $best_peer && $best_peer != jdupes ]]; then
    targets+=("fastest peer ($best_peer) ÷ strict = $(ratio "${med[$best_peer]}" "${med[zembra-strict]}") (no target of its own: the target names jdupes)")
fi
if [[ -n ${med[zembra-strict]:-} && -n ${med[find]:-} && -n ${med[read]:-} ]]; then
    limit=$(awk "BEGIN {print ${med[find]} + ${med[read]}}")
    add_target "strict ÷ (find + read limit) = $(ratio "${med[zembra-strict]}" "$limit")" \
        "(target ≤ 3 on Q: 2,000 same-name, same-size files that all differ)"
fi
if [[ -n ${med[zembra-content]:-} && -n ${med[jdupes]:-} ]]; then
    add_target "jdupes ÷ content = $(ratio "${med[jdupes]}" "${med[zembra-content]}")" \
        "($(target_for "target ≥ 2 on M and B, warm" "target ≥ 1.5 on M, cold"))"
fi
if [[ -n ${med[zembra-content]:-} && -n ${med[find]:-} && -n ${med[read-size]:-} ]]; then
    add_target "content ÷ (find + read limit of same-size files) = $(ratio "${med[zembra-content]}" \
        "$(awk "BEGIN {print ${med[find]} + ${med[read-size]}}")")" "(no target: what walking and reading them once costs)"
fi
for t in zembra-name zembra-date zembra-strict zembra-content; do
    b=base-${t#zembra-}
    if [[ -n ${med[$t]:-} && -n ${med[$b]:-} ]]; then
        add_target "${t#zembra-} ÷ baseline ${t#zembra-} = $(ratio "${med[$t]}" "${med[$b]}")" \
            "($(target_for "target ≤ 1.2 on L, warm" "no cold target; warm ≤ 1.2 on L"))"
    fi
done
if [[ -n $empty_rss ]] && ((tree_files > 0)); then
    # Read buffers and other fixed costs swamp the per-file figure of a small tree.
    small_tree=
    ((tree_files >= 50000)) || small_tree="; fixed costs dominate below 50,000 files"
    for t in zembra-name zembra-date zembra-strict zembra-content; do
        [[ -n ${peak[$t]:-} ]] || continue
        per_file=$(awk "BEGIN {printf \"%.0f\", (${peak[$t]} - $empty_rss) * 1024 / $tree_files}")
        limit=100
        [[ $t != zembra-content ]] || limit=150
        targets+=("${t#zembra-}: peak RSS above the empty run ($(mib $((empty_rss * 1024))) MiB) = $per_file bytes per file (target ≤ $limit on L${small_tree})")
    done
fi
if ((${#targets[@]} > 0)); then
    echo "Targets ($cache; each line names the tree and cache state its target is for):"
    printf -- '- %s\n' "${targets[@]}"
    echo
fi
for t in "${!dropped[@]}"; do
    notes+=("$(label "$t"): dropped, ${dropped[$t]}")
done
for t in "${!status_note[@]}"; do
    notes+=("$(label "$t"): ${status_note[$t]}")
done
if ((${#notes[@]} > 0)); then
    echo "Notes:"
    printf -- '- %s\n' "${notes[@]}"
fi
