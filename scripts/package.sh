#!/usr/bin/env bash
# Builds a release of ZEMBRA into build-pkg/ and packs it as a Debian package with CPack,
# then checks the package as Debian's tools would: lintian, desktop-file-validate and
# appstreamcli on what it installs. The package's path is the last line printed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-pkg

./scripts/setup.sh
# The packaging tools, only what is missing.
tools=(dpkg-dev file lintian desktop-file-utils appstream)
missing=()
for p in "${tools[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]} > 0)); then
    sudo=()
    ((EUID == 0)) || sudo=(sudo)
    echo "package: installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi

# Files in the package get the permissions Debian expects whatever the caller's umask.
umask 022
rm -rf "$build"
# Debian's hardening flags, all of them, as a Debian package build would use them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/zembra_*.deb)

echo "package: lintian"
lintian --fail-on error --info "$deb"
echo "package: lintian reports no error"
echo "package: what it installs"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
echo "package: desktop-file-validate passed"
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
echo "$deb"
