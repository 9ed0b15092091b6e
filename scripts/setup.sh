#!/usr/bin/env bash
# Installs what ZEMBRA needs to build, test and run on Debian 12: only what is missing.
set -euo pipefail

packages=(g++ cmake make libgtest-dev libxxhash-dev qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic
  fonts-noto-mono fonts-dejavu-core fonts-noto-cjk
  xvfb xauth xdotool x11-utils openbox desktop-file-utils appstream
  xfsprogs btrfs-progs libglib2.0-bin gvfs dbus-daemon
  man-db locales jq python3 python3-jsonschema)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# man shows the Japanese manual pages, and the tests read them, under a Japanese locale.
if ! locale -a | grep -qx 'ja_JP.utf8'; then
  echo "setup: making the locale ja_JP.UTF-8"
  $sudo localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
fi
