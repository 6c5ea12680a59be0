#!/bin/sh
# The commands that docs/ shows exist as written: every tessa-profile command and option, every
# option given to the stand-ins, every build setting, preset and script named in a code span or
# code block is checked against the programs and the build.
# Usage: check_commands.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$2
. "$src/tests/docs/check_common.sh"
checked=0

# The code of a document, one piece per line: lines of fenced and indented blocks (a line ending
# in a backslash joined with the next) and the text of each code span.
code_of() {
    awk '
        /^[ ]*```/ { fenced = !fenced; next }
        fenced || /^    / {
            line = pending $0; pending = ""
            if (line ~ /\\$/) { pending = substr(line, 1, length(line) - 1) " "; next }
            print line; next
        }
        {
            line = $0
            while (match(line, /`[^`]+`/)) {
                print substr(line, RSTART + 1, RLENGTH - 2)
                line = substr(line, RSTART + RLENGTH)
            }
        }' "$1"
}

# The options a program's help text names, one a line.
options_in() {
    grep -oE -- '--[a-z][a-z0-9-]*' "$1" | sort -u
}

"$build/tools/tessa_profile/tessa-profile" --help > "$work/tessa-profile.help"
"$build/host/cli/quillane-cli" --help > "$work/quillane-cli.help"
"$build/host/racoon/tessa-racoon" --help > "$work/tessa-racoon.help" 2>&1 || true
"$build/host/gui/tessa-gui-host" --help-all > "$work/tessa-gui-host.help" 2>&1 || true
for program in tessa-profile quillane-cli tessa-racoon tessa-gui-host; do
    options_in "$work/$program.help" > "$work/$program.options"
    [ -s "$work/$program.options" ] || fail "no options found in the help of $program"
done
sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p' "$work/tessa-profile.help" > "$work/tessa-profile.commands"

# Each option word of a command line must be one the program names.
check_options() {  # PROGRAM DOC TEXT
    printf '%s\n' "$3" | grep -oE -- '(^|[[ ])--[a-z][a-z0-9-]*' | tr -d '[ ' | while read -r option; do
        grep -qx -- "$option" "$work/$1.options" || echo "$2: $1 has no option $option: $3"
    done
}

check_tessa_profile() {  # DOC TEXT
    # What follows each "tessa-profile", up to the end of that command.
    printf '%s\n' "$2" | grep -oE 'tessa-profile( [^|;&<>]*)?' | while read -r _ rest; do
        word=${rest%% *}
        case $word in
            "" | --help | --*) ;;
            *) grep -qx -- "$word" "$work/tessa-profile.commands" ||
                   echo "$1: tessa-profile has no command $word: $2" ;;
        esac
        check_options tessa-profile "$1" "$rest"
    done
}

check_build_names() {  # DOC TEXT
    for setting in $(printf '%s\n' "$2" | grep -oE -- '-D[A-Z][A-Z0-9_]*=' | sed 's/^-D//; s/=$//'); do
        grep -q "^$setting:" "$build/CMakeCache.txt" || echo "$1: no build setting $setting: $2"
    done
    for preset in $(printf '%s\n' "$2" | grep -oE -- '--preset [a-z0-9]+' | sed 's/^--preset //'); do
        grep -q "\"name\": \"$preset\"" "$src/CMakePresets.json" || echo "$1: no preset $preset: $2"
    done
    for script in $(printf '%s\n' "$2" | grep -oE '(^|[ /])scripts/[a-z-]+' | sed 's/^.*scripts\//scripts\//'); do
        [ -x "$src/$script" ] || echo "$1: no executable $script: $2"
    done
}

for doc in "$src"/docs/*.md; do
    name=docs/${doc##*/}
    code_of "$doc" > "$work/code"
    while IFS= read -r text; do
        case $text in *tessa-profile*) check_tessa_profile "$name" "$text" ;; esac
        for program in quillane-cli tessa-racoon tessa-gui-host; do
            case $text in *"$program"*) check_options "$program" "$name" "${text#*"$program"}" ;; esac
        done
        case $text in *-D[A-Z]* | *--preset* | *scripts/*) check_build_names "$name" "$text" ;; esac
        checked=$((checked + 1))
    done < "$work/code" > "$work/problems"
    if [ -s "$work/problems" ]; then
        while IFS= read -r problem; do fail "$problem"; done < "$work/problems"
    fi
done

echo "$checked pieces of code checked, $failures failed"
[ $failures -eq 0 ]
