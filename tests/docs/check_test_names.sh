#!/bin/sh
# The test names docs/hacking.md gives are the build's own: each one is in the list ctest prints
# for the build, so a renamed or removed test cannot leave the guide pointing at nothing.
# Usage: check_test_names.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$2
. "$src/tests/docs/check_common.sh"

# Words shaped like a test's name, <folder>_<unit>_test for a folder of tests/; paths, file names,
# patterns and CMake functions are other words.
folders=$(cd "$src/tests" && ls -d */ | tr -d / | tr '\n' '|')
grep -oE '[A-Za-z0-9_<>./(-]*_test[A-Za-z0-9_.(]*' "$src/docs/hacking.md" |
    grep -xE "(${folders%|})_[a-z0-9_]*_test" | sort -u > "$work/named"
ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort -u > "$work/registered"
[ -s "$work/named" ] || { echo "FAIL: no test names found in docs/hacking.md"; exit 1; }

while read -r name; do
    if grep -qx -- "$name" "$work/registered"; then pass "$name"; else fail "docs/hacking.md names $name, which ctest -N does not list"; fi
done < "$work/named"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
