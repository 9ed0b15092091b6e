#!/usr/bin/env bash
# manual_pages_test.sh ZEMBRA_RUN MAN_DIR: the manual pages, English (MAN_DIR/*.1) and Japanese
# (MAN_DIR/ja/*.1), format without a warning, and say the same things in the same places: each
# Japanese page has the English page's list of tagged paragraphs (options, their values, exit
# statuses, files), tag for tag; and zembra-run's manual pages name every option its --help
# names, in English and in Japanese.
set -euo pipefail
zembra_run=$1
man_dir=$2
fail() {
    echo "manual_pages_test: $*" >&2
    exit 1
}

# The first line after each .TP: the tag of every tagged paragraph, in order.
tags() {
    awk 'tagged { print; tagged = 0 } /^\.TP/ { tagged = 1 }' "$1"
}

# The options --help names: the first word of its lines that begin with two blanks and --.
help_options() {
    sed -n 's/^  \(--[a-z-]*\).*/\1/p' | sort -u
}

# The options a page's tags name.
page_options() {
    tags "$1" | grep -o '\\-\\-[a-z\\-]*' | sed 's/\\-/-/g' | sort -u
}

for page in zembra zembra-run; do
    english=$man_dir/$page.1
    japanese=$man_dir/ja/$page.1
    [[ -f $japanese ]] || fail "no Japanese page for $page"
    for source in "$english" "$japanese"; do
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$source" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "$source: $warnings"
    done
    diff <(tags "$english") <(tags "$japanese") >/dev/null ||
        fail "$page: the Japanese page's tags differ from the English one's:
$(diff <(tags "$english") <(tags "$japanese"))"
done

english_help=$(LC_ALL=C "$zembra_run" --help | help_options)
japanese_help=$(LC_ALL=ja_JP.UTF-8 "$zembra_run" --help | help_options)
[[ $english_help == "$japanese_help" ]] ||
    fail "--help names other options in Japanese: $(diff <(echo "$english_help") <(echo "$japanese_help"))"
LC_ALL=ja_JP.UTF-8 "$zembra_run" --help | grep -q '同じファイルが複数ある' ||
    fail "--help under a Japanese locale is not in Japanese"
LC_ALL=C "$zembra_run" --help | grep -q 'Finds files present more than once' ||
    fail "--help under the C locale is not in English"
missing=$(comm -23 <(echo "$english_help") <(page_options "$man_dir/zembra-run.1"))
[[ -z $missing ]] || fail "zembra-run.1 does not list: $missing"
echo "manual_pages_test: 4 pages format cleanly, the Japanese tags follow the English ones," \
    "and zembra-run.1 lists the $(echo "$english_help" | wc -l) options of --help"
