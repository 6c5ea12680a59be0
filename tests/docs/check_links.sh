#!/bin/sh
# Links between the documents resolve: the file exists and, for "file.md#anchor", one of its
# headings makes that anchor (lower case, punctuation dropped, blanks as hyphens).
# Usage: check_links.sh SOURCE_DIR              README.md and docs/*.md of the source tree
#        check_links.sh --installed DIR...      the documents as installed: every *.md in each DIR
#                                               (a package's /usr/share/doc/PACKAGE, or the tree
#                                               that cmake --install made), links resolved there
set -eu
if [ "${1:-}" = --installed ]; then
    shift
    docs=$(for dir in "$@"; do find "$dir" -name '*.md' -type f; done | sort)
    [ -n "$docs" ] || { echo "FAIL: no documents in $*"; exit 1; }
    src=/
else
    src=$1
    docs="$src/README.md $(ls "$src"/docs/*.md)"
fi
failures=0
links=0

anchors_of() {
    sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

for doc in $docs; do
    dir=$(dirname "$doc")
    for target in $(grep -oE '\]\([^) ]+\)' "$doc" | sed 's/^](//; s/)$//' | grep -vE '^[a-z]+:'); do
        links=$((links + 1))
        file=${target%%#*}
        anchor=""
        case $target in *'#'*) anchor=${target#*#} ;; esac
        [ -n "$file" ] && path=$dir/$file || path=$doc
        if [ ! -e "$path" ]; then
            echo "FAIL: ${doc#"$src"/}: link to a missing file: $target"
            failures=$((failures + 1))
        elif [ -n "$anchor" ] && ! anchors_of "$path" | grep -qx -- "$anchor"; then
            echo "FAIL: ${doc#"$src"/}: no heading for the anchor: $target"
            failures=$((failures + 1))
        fi
    done
done

echo "$links links checked, $failures failed"
[ $failures -eq 0 ]
