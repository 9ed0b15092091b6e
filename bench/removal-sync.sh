#!/usr/bin/env bash
# Times the removals of a deletion run whose report goes to a file on the disk, which the run
# syncs before the removals it records: TREE is copied to K/ and D/ below a scratch directory
# on TREE's file system, and `zembra-run --mode name --sub K --del --sub D > report` deletes every file of
# D (10,000 on the S tree). Each run gets a fresh D; the copy is not timed. With --baseline,
# another zembra-run (say, built before a change) is timed beside it. See bench/README.md.
set -euo pipefail

usage() {
    cat <<'EOF2'
usage: bench/removal-sync.sh [--runs N] [--baseline PATH] TREE
zembra-run is $ZEMBRA_RUN, or build/bin/zembra-run of this repository. Needs hyperfine.
EOF2
}

runs=10
baseline=
tree=
while (($# > 0)); do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "removal-sync.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) tree=$1; shift ;;
    esac
done
[[ -d $tree ]] || { usage >&2; exit 2; }
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
zembra=${ZEMBRA_RUN:-$repo/build/bin/zembra-run}
tree=$(cd "$tree" && pwd -P)
scratch=$(mktemp -d "$(dirname "$tree")/zembra-removal-sync.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -a "$tree" "$scratch/K"
prepare="rm -rf '$scratch/D' && cp -a '$tree' '$scratch/D' && sync && sleep 0.1"
commands=("'$zembra' --mode name --sub '$scratch/K' --del --sub '$scratch/D' > '$scratch/report'")
[[ -n $baseline ]] &&
    commands+=("'$baseline' --mode name --sub '$scratch/K' --del --sub '$scratch/D' > '$scratch/report'")
hyperfine --runs "$runs" --warmup 1 --prepare "$prepare" "${commands[@]}"
echo "removal-sync.sh: the last report holds $(grep -c 'を消去しました' "$scratch/report") deletion lines"
