#!/usr/bin/env bash
# install_tree_test.sh BUILD_DIR: installs the build into a scratch root as the package would
# (prefix /usr) and checks what a desktop and Debian's tools read there: the programs, the
# menu entry, icons whose pictures have their folder's size, AppStream metadata, manual pages
# in English and Japanese that format without a warning (man shows the Japanese ones under a
# Japanese locale), and the JSON Schema of zembra-run's JSON.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
    echo "install_tree_test: $*" >&2
    exit 1
}

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
usr=$root/usr
for program in zembra zembra-run; do
    [[ -x $usr/bin/$program ]] || fail "bin/$program is not installed"
done
for page in zembra zembra-run; do
    for dir in man1 ja/man1; do
        [[ -f $usr/share/man/$dir/$page.1.gz ]] || fail "man page $dir/$page.1.gz is not installed"
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/$dir/$page.1.gz" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "man page $dir/$page: $warnings"
    done
    # man shows the Japanese page under a Japanese locale, the English one otherwise.
    locale -a | grep -qx 'ja_JP.utf8' || fail "no ja_JP.UTF-8 locale: scripts/setup.sh makes it"
    [[ $(LANG=ja_JP.UTF-8 MANPATH=$usr/share/man man -w "$page") == "$usr/share/man/ja/man1/$page.1.gz" ]] ||
        fail "man $page under ja_JP.UTF-8 is not the Japanese page"
    [[ $(LANG=C.UTF-8 MANPATH=$usr/share/man man -w "$page") == "$usr/share/man/man1/$page.1.gz" ]] ||
        fail "man $page under C.UTF-8 is not the English page"
    LANG=ja_JP.UTF-8 MANPATH=$usr/share/man MANWIDTH=80 man "$page" 2>/dev/null | grep -q '^名前' ||
        fail "man $page under ja_JP.UTF-8 does not read in Japanese"
done
[[ -f $usr/share/zembra/zembra-run.schema.json ]] || fail "the JSON Schema is not installed"
for file in copyright changelog.gz; do
    [[ -f $usr/share/doc/zembra/$file ]] || fail "doc/zembra/$file is not installed"
done

shopt -s nullglob
entries=("$usr"/share/applications/*.desktop)
((${#entries[@]} == 1)) || fail "expected one menu entry, found ${#entries[@]}"
desktop-file-validate "${entries[0]}"
icon=$(sed -n 's/^Icon=//p' "${entries[0]}")

# Each icon's picture is as large as its folder says, and one is 32 x 32.
icons=("$usr"/share/icons/hicolor/*/apps/"$icon".png)
((${#icons[@]} >= 2)) || fail "expected icons of two sizes or more, found ${#icons[@]}"
[[ -f $usr/share/icons/hicolor/32x32/apps/$icon.png ]] || fail "no 32x32 icon"
for png in "${icons[@]}"; do
    folder=$(basename "$(dirname "$(dirname "$png")")")
    read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png")
    size="$(((w0 << 24) + (w1 << 16) + (w2 << 8) + w3))x$(((h0 << 24) + (h1 << 16) + (h2 << 8) + h3))"
    [[ $size == "$folder" ]] || fail "$png is $size"
done

metainfo=("$usr"/share/metainfo/*.metainfo.xml)
((${#metainfo[@]} == 1)) || fail "expected one metainfo file, found ${#metainfo[@]}"
launchable=$(sed -n 's/.*<launchable type="desktop-id">\(.*\)<\/launchable>.*/\1/p' "${metainfo[0]}")
[[ $launchable == "$(basename "${entries[0]}")" ]] || fail "metainfo launches '$launchable'"
appstreamcli validate --no-net "${metainfo[0]}"
echo "install_tree_test: ${#icons[@]} icons, menu entry $(basename "${entries[0]}"), metainfo valid"
