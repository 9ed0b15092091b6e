#!/usr/bin/env bash
# How the run's time grows with the cores it may use: zembra-run's name, strict and content modes
# beside find, jdupes, rdfind and duff, each under taskset on 1, 2, 4 and all the cores this script
# may use, on trees with a warm cache and with the tree's data dropped from the page cache. Prints
# one Markdown table per tree and cache state. See bench/README.md.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

usage() {
    cat <<'EOF'
usage: bench/scaling.sh [options] [--warm TREE]... [--cold TREE]...
  --warm TREE       time TREE with a warm cache: every file of it is brought into the page
                    cache (vmtouch -t) before the runs of each core count
  --cold TREE       time TREE with its data dropped from the page cache before every run
                    (vmtouch -e; without vmtouch, echo 1 > /proc/sys/vm/drop_caches as root)
  --runs N          timed runs of each tool at each core count, after one warm-up (default 3)
  --peer-runs N     the same for jdupes, rdfind and duff (default: as --runs)
  --cores LIST      comma-separated core counts (default 1,2,4,all); "all" is every core of
                    this script's affinity mask, and a count is the first cores of that mask
  --tools LIST      comma-separated subset of: find,name,strict,content,jdupes,rdfind,duff
                    (default: all)
  --max-seconds S   cap on one run of any tool; a tool over the cap is dropped from the rest of
                    that table (default: none)
Without --warm or --cold: --warm /tmp/zembra-M --warm /tmp/zembra-L --cold /tmp/zembra-M.
zembra-run is $ZEMBRA_RUN, or build-release/bin/zembra-run, else build/bin/zembra-run, of this
repository. The trees are never written to. Run it on cores nothing else uses:
  taskset -c 8-14 bench/scaling.sh
EOF
}

command_line="bench/scaling.sh $*"
runs=3
peer_runs=
core_counts=1,2,4,all
only=
max_seconds=0
trees=()
while (($# > 0)); do
    case $1 in
    --warm) trees+=("warm:$2"); shift 2 ;;
    --cold) trees+=("cold:$2"); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --peer-runs) peer_runs=$2; shift 2 ;;
    --cores) core_counts=$2; shift 2 ;;
    --tools) only=$2; shift 2 ;;
    --max-seconds) max_seconds=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "scaling.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
    esac
done
((${#trees[@]} > 0)) || trees=(warm:/tmp/zembra-M warm:/tmp/zembra-L cold:/tmp/zembra-M)
peer_runs=${peer_runs:-$runs}
[[ $runs =~ ^[1-9][0-9]*$ && $peer_runs =~ ^[1-9][0-9]*$ && $max_seconds =~ ^[0-9]+(\.[0-9]+)?$ ]] ||
    { echo "scaling.sh: --runs and --peer-runs take a count, --max-seconds seconds" >&2; exit 2; }
for named in "${trees[@]}"; do
    [[ -d ${named#*:} ]] || { echo "scaling.sh: ${named#*:} is no directory (bench/make-tree makes one)" >&2; exit 2; }
done

repo=$(cd "$BENCH_DIR/.." && pwd -P)
zembra=${ZEMBRA_RUN:-}
if [[ -z $zembra ]]; then
    zembra=$repo/build-release/bin/zembra-run
    [[ -x $zembra ]] || zembra=$repo/build/bin/zembra-run
fi
[[ -x $zembra ]] || { echo "scaling.sh: no zembra-run at $zembra (build it, or set ZEMBRA_RUN)" >&2; exit 2; }
measure=$(bench_tool measure)

# The cores of this script's own affinity mask, in order: a count takes the first of them.
mapfile -t mask < <(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' |
    awk -F- '{to = NF > 1 ? $2 : $1; for (c = $1; c <= to; c++) print c}')
cores_for() { # count -> a taskset list
    local n=$1
    [[ $n == all ]] && n=${#mask[@]}
    printf '%s\n' "${mask[@]:0:n}" | paste -sd,
}
counts=()
for c in ${core_counts//,/ }; do
    if [[ $c != all ]] && ! [[ $c =~ ^[1-9][0-9]*$ && $c -le ${#mask[@]} ]]; then
        echo "scaling.sh: --cores: $c is not a count up to ${#mask[@]} or \"all\"" >&2
        exit 2
    fi
    counts+=("$c")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zembra-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT
# rdfind writes its results into the current directory.
cd "$work"

all_tools=(find name strict content jdupes rdfind duff)
peers=(jdupes rdfind duff)
tools=()
notes=()
for t in "${all_tools[@]}"; do
    [[ -z $only || ",$only," == *",$t,"* ]] || continue
    case $t in
    find | name | strict | content) tools+=("$t") ;;
    *)
        if command -v "$t" >/dev/null; then tools+=("$t"); else notes+=("$t: not installed (bench/setup.sh installs it)"); fi ;;
    esac
done
is_peer() { [[ " ${peers[*]} " == *" $1 "* ]]; }

label() {
    case $1 in
    find) echo "find -printf (walk)" ;;
    name | strict | content) echo "zembra-run --mode $1" ;;
    jdupes) echo "jdupes -q -r" ;;
    rdfind) echo "rdfind -dryrun true" ;;
    duff) echo "duff -r" ;;
    esac
}

tool_argv() { # tool tree -> argv
    case $1 in
    find) argv=(find "$2" -type f -printf '%s %T@ %p\n') ;;
    name | strict | content) argv=("$zembra" --mode "$1" --sub "$2") ;;
    jdupes) argv=(jdupes -q -r "$2") ;;
    rdfind) argv=(rdfind -dryrun true -outputname "$work/rdfind.txt" "$2") ;;
    duff) argv=(duff -r "$2") ;;
    esac
}

evict() { # tree: its data out of the page cache; inodes and directories stay cached
    if command -v vmtouch >/dev/null; then
        vmtouch -qe "$1"
    elif ((EUID == 0)); then
        sync && echo 1 >/proc/sys/vm/drop_caches
    else
        echo "scaling.sh: --cold needs vmtouch, or root for drop_caches" >&2
        exit 2
    fi
}

warm() { # tree: every file's data in the page cache
    if command -v vmtouch >/dev/null; then
        vmtouch -qt "$1"
    else
        find "$1" -type f -exec cat {} + >/dev/null
    fi
}

median() { sort -n | awk '{v[NR] = $1} END {if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

# One table: every tool at every core count, rounds interleaving the tools.
table() {
    local state=$1 tree=$2 c t r k n line secs status cpu list row
    declare -A dropped=() failed=()
    local load_start
    load_start=$(cut -d' ' -f1 /proc/loadavg)
    rm -f res.*
    for c in "${counts[@]}"; do
        list=$(cores_for "$c")
        echo "scaling.sh: $tree, $state, cores $list" >&2
        [[ $state == cold ]] || warm "$tree"
        n=${#tools[@]}
        for ((r = 0; r <= $((runs > peer_runs ? runs : peer_runs)); r++)); do
            for ((k = 0; k < n; k++)); do
                t=${tools[$(((k + r) % n))]}
                [[ -z ${dropped[$t]:-} ]] || continue
                if ((r > 0)); then
                    local wanted=$runs
                    is_peer "$t" && wanted=$peer_runs
                    ((r <= wanted)) || continue
                fi
                tool_argv "$t" "$tree"
                [[ $state == warm ]] || evict "$tree"
                line=$("$measure" --max-seconds "$max_seconds" -- taskset -c "$list" "${argv[@]}")
                read -r secs _ status cpu <<<"$line"
                if [[ $status == timeout ]]; then
                    dropped[$t]=1
                    notes+=("$tree, $state: $(label "$t") dropped at $c cores: over the cap of $max_seconds s")
                    continue
                fi
                [[ $status == 0 ]] || failed[$t]="exit $status"
                # Round 0 is the warm-up.
                ((r == 0)) || echo "$secs $cpu" >>"res.$t.$c"
            done
        done
    done

    echo "### $tree, $state"
    echo
    echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc --all) cores ($(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo))," \
        "Linux $(uname -r); load average $load_start at the start, $(cut -d' ' -f1 /proc/loadavg) at the end."
    echo "$(find "$tree" -type f | wc -l) files. Cores: the first of ${mask[*]} (taskset -c)." \
        "$([[ $state == warm ]] && echo "Warm: the tree's data read in before each core count." ||
            echo "Cold: the tree's data dropped from the page cache before every run, directories and inodes kept.")"
    echo "Median of $runs runs ($peer_runs for the peers) after one warm-up: wall seconds (user + system seconds)."
    echo "Command: \`$command_line\`"
    echo
    local head="| tool |" rule="|---|"
    for c in "${counts[@]}"; do
        head+=" $c |"
        rule+="--:|"
    done
    echo "$head"
    echo "$rule"
    declare -A wall=()
    for t in "${tools[@]}"; do
        row="| $(label "$t")${failed[$t]:+ ⚠ ${failed[$t]}} |"
        for c in "${counts[@]}"; do
            if [[ -s res.$t.$c ]]; then
                wall[$t.$c]=$(cut -d' ' -f1 "res.$t.$c" | median)
                row+=" $(printf '%.3f (%.2f)' "${wall[$t.$c]}" "$(cut -d' ' -f2 "res.$t.$c" | median)") |"
            else
                row+=" – |"
            fi
        done
        echo "$row"
    done
    ratio_row() { # label numerator-tool denominator-tool
        local row="| $1 |"
        for c in "${counts[@]}"; do
            if [[ -n ${wall[$2.$c]:-} && -n ${wall[$3.$c]:-} ]]; then
                row+=" $(awk "BEGIN {printf \"%.2f\", ${wall[$2.$c]} / ${wall[$3.$c]}}") |"
            else
                row+=" – |"
            fi
        done
        echo "$row"
    }
    ratio_row "jdupes ÷ content" jdupes content
    ratio_row "jdupes ÷ strict" jdupes strict
    ratio_row "name ÷ find" name find
    echo
}

for named in "${trees[@]}"; do
    table "${named%%:*}" "$(cd "${named#*:}" && pwd -P)"
done
if ((${#notes[@]} > 0)); then
    echo "Notes:"
    printf -- '- %s\n' "${notes[@]}"
fi
