#!/bin/sh
# debian/rules hands the codec phrases from the environment to CMake unchanged: this build's and a
# few that a shell or make would otherwise change. dh_auto_configure is a stand-in that prints its
# arguments one a line.
# Usage: rules_phrases.sh SOURCE_DIR CODEC_PHRASES_PROGRAM
set -eu
src=$1
phrases=$2
if [ ! -e /usr/share/dpkg/architecture.mk ]; then
    echo "skipped: dpkg-dev is not installed"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\nfor arg; do printf "%%s\\n" "$arg"; done\n' > "$work/dh_auto_configure"
chmod +x "$work/dh_auto_configure"
failures=0

configure_arguments() {  # runs the rules' configure step in the environment it is given
    (cd "$work" && PATH="$work:$PATH" make -s -f "$src/debian/rules" override_dh_auto_configure)
}

check() {  # KEY IV
    if ! TESSA_KEY_PHRASE=$1 TESSA_IV_PHRASE=$2 configure_arguments > "$work/args" 2>&1 ||
       ! grep -Fxq -- "-DTESSA_KEY_PHRASE=$1" "$work/args" || ! grep -Fxq -- "-DTESSA_IV_PHRASE=$2" "$work/args"; then
        echo "FAIL: phrases [$1] and [$2] reach CMake as:"
        cat "$work/args"
        failures=$((failures + 1))
    else
        echo "ok: [$1] and [$2]"
    fi
}

check "$("$phrases" key)" "$("$phrases" iv)"
check 'K"ey\x 1' "it's \$HOME and \`id\`"
check '$(shell id) $$ %' 'ends in a backslash\'
check ' leading and trailing ' '#no comment;'

# Without phrases in the environment CMake keeps its defaults: no phrase setting is passed.
if (unset TESSA_KEY_PHRASE TESSA_IV_PHRASE; configure_arguments) > "$work/args" 2>&1 &&
   ! grep -q PHRASE "$work/args"; then
    echo "ok: no phrases, no settings"
else
    echo "FAIL: without phrases the rules pass:"
    cat "$work/args"
    failures=$((failures + 1))
fi
[ $failures -eq 0 ]
