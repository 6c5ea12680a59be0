#!/bin/sh
# docs/troubleshooting.md's table of what tessa-profile doctor reports lists every check of the
# tool's own table, with its level and line, and no other: both ways.
# Usage: check_doctor_checks.sh SOURCE_DIR DOCTOR_CHECKS_PROGRAM
set -u
src=$1
checks=$2
. "$src/tests/docs/check_common.sh"

"$checks" | sort >"$work/tool"
sed -n '/^## What tessa-profile doctor reports$/,/^## /p' "$src/docs/troubleshooting.md" |
    grep '^| `' |
    awk -F' [|] ' '{ id = $1; sub(/^[|] `/, "", id); sub(/`$/, "", id);
                     line = $3; sub(/^`/, "", line); sub(/`$/, "", line);
                     printf "%s\t%s\t%s\n", id, $2, line }' | sort >"$work/docs"

comm -23 "$work/tool" "$work/docs" >"$work/undocumented"
comm -13 "$work/tool" "$work/docs" >"$work/unknown"
while IFS= read -r row; do fail "doctor's check is not in troubleshooting.md: $row"; done <"$work/undocumented"
while IFS= read -r row; do fail "troubleshooting.md lists a check doctor does not have: $row"; done <"$work/unknown"
[ -s "$work/tool" ] || fail "the table of checks is empty"
[ -s "$work/undocumented" ] || [ -s "$work/unknown" ] || pass "troubleshooting.md lists each of doctor's checks"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
