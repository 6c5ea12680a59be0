#!/bin/sh
# tessa-profile's --help, its manual page and docs/tessa-profile.md name the same commands and
# options, both ways: each command and option of --help is in the manual page's COMMANDS and
# OPTIONS and in the page's table, and each command and option those name is one --help knows. The
# exit statuses agree, and the built manual page's footer names the release of debian/changelog.
# Usage: check_manual.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$2
. "$src/tests/docs/check_common.sh"
checked=0

check() {  # WHAT CONDITION...
    what=$1
    shift
    checked=$((checked + 1))
    if "$@"; then :; else fail "$what"; fi
}

listed() { grep -qx -- "$1" "$2"; }

tool=$build/tools/tessa_profile/tessa-profile
man=$src/docs/tessa-profile.1
page=$src/docs/tessa-profile.md
"$tool" --help >"$work/help"

# --help: the first word of each entry under "Commands:"; every option spelled out anywhere.
sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p' "$work/help" | sort -u >"$work/help.commands"
grep -oE -- '(^|[ [,])--?[a-z][a-z0-9-]*' "$work/help" | sed 's/^[ [,]//' | sort -u >"$work/help.options"
[ -s "$work/help.commands" ] || { echo "FAIL: no commands in --help"; exit 1; }

# The manual page, roff escapes undone: a section's lines.
sed 's/\\-/-/g; s/\\f[BIRP]//g' "$man" >"$work/man"
section() { awk -v s="$1" '/^\.SH / { on = ($2 == s) ; next } on' "$work/man"; }
# The word after each .TP of a section: a command or an option.
entries() { section "$1" | awk 'prev == ".TP" { sub(/^\.[A-Z]+ /, ""); gsub(/"/, ""); print } { prev = $1 }'; }
entries COMMANDS | awk '{ print $1 }' | sort -u >"$work/man.commands"
entries OPTIONS | grep -oE -- '--?[a-z][a-z0-9-]*' | sort -u >"$work/man.options"
section SYNOPSIS | sed -n 's/^\.B tessa-profile \([a-z][a-z-]*\).*/\1/p' | sort -u >"$work/man.synopsis"
section SYNOPSIS | grep -oE -- '(^|[ [])--?[a-z][a-z0-9-]*' | sed 's/^[ [\]//' | sort -u >"$work/man.synopsis.options"

# The page's table of commands: "tessa-profile WORD" or "... WORD", and the options in its rows.
sed -n '/^| command | does |$/,/^$/p' "$page" | grep '^| `' | cut -d'|' -f2 >"$work/table"
sed -n 's/^ *`\(tessa-profile\|\.\.\.\) \([a-z][a-z-]*\).*/\2/p' "$work/table" | sort -u >"$work/md.commands"
grep -oE -- '(^|[ [`])--?[a-z][a-z0-9-]*' "$work/table" | sed 's/^[ [`]//' | sort -u >"$work/md.options"

while read -r command; do
    check "--help's command $command is not in the manual page's COMMANDS" listed "$command" "$work/man.commands"
    check "--help's command $command is not in the manual page's SYNOPSIS" listed "$command" "$work/man.synopsis"
    check "--help's command $command is not in the table of docs/tessa-profile.md" listed "$command" "$work/md.commands"
done <"$work/help.commands"
while read -r option; do
    check "--help's option $option is not in the manual page's OPTIONS" listed "$option" "$work/man.options"
    check "--help's option $option is not in the table of docs/tessa-profile.md" listed "$option" "$work/md.options"
done <"$work/help.options"
for list in man.commands man.synopsis md.commands; do
    while read -r command; do
        check "$list names the command $command, which --help does not know" listed "$command" "$work/help.commands"
    done <"$work/$list"
done
for list in man.options man.synopsis.options md.options; do
    while read -r option; do
        check "$list names the option $option, which --help does not know" listed "$option" "$work/help.options"
    done <"$work/$list"
done

# Exit statuses: each number --help gives has an entry in the manual page and on the page.
sed -n 's/^Exit status: //p' "$work/help" | grep -oE '(^|, )[0-9]+ ' | grep -oE '[0-9]+' >"$work/statuses"
[ -s "$work/statuses" ] || fail "no exit statuses in --help"
while read -r status; do
    check "the manual page's EXIT STATUS has no entry $status" \
        sh -c "awk '/^\.SH EXIT STATUS/ { on = 1; next } /^\.SH / { on = 0 } on && prev == \".TP\" { print } { prev = \$1 }' '$work/man' | grep -qx '.B $status'"
    check "docs/tessa-profile.md's exit status names no $status" \
        sh -c "grep '^Exit status:' '$page' | grep -qE '(: |, )$status '"
done <"$work/statuses"

# The installed page's footer: the date and version of the top entry of debian/changelog.
if [ -f "$src/debian/changelog" ]; then
    version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$src/debian/changelog")
    date=$(sed -n 's/^ -- .*>  \(.*\)$/\1/p' "$src/debian/changelog" | head -n 1)
    day=$(date -u -d "$date" +%Y-%m-%d)
    footer=$(gzip -dc "$build/tools/tessa_profile/tessa-profile.1.gz" | sed -n '1p')
    check "the built manual page's footer is \"$footer\", not the release $version of $day" \
        [ "$footer" = ".TH TESSA-PROFILE 1 \"$day\" \"tessa $version\" \"User Commands\"" ]
fi

echo "$checked checks of the manual page, --help and docs/tessa-profile.md, $failures failed"
[ $failures -eq 0 ]
