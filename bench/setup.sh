#!/usr/bin/env bash
# Installs the peers that bench/compare.sh and bench/scaling.sh measure against, vmtouch to drop a
# tree from the page cache, hyperfine for ad-hoc timing and GNU time. Only what dpkg reports missing
# is installed, and the package lists are refreshed only then.
set -euo pipefail

packages=(fdupes jdupes rmlint rdfind duff vmtouch hyperfine time g++)

missing=()
for pkg in "${packages[@]}"; do
    if ! dpkg -s "$pkg" >/dev/null 2>&1; then
        missing+=("$pkg")
    fi
done

if ((${#missing[@]} == 0)); then
    echo "bench/setup.sh: everything is installed (${packages[*]})"
    exit 0
fi

sudo=()
if ((EUID != 0)); then
    sudo=(sudo)
fi

echo "bench/setup.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
