#!/bin/sh
# scripts/setup against a stand-in package manager (dpkg, dpkg-query, apt-get and id on PATH):
# which packages each profile installs, the i386 architecture, one line a step on the terminal with
# the package manager's output in the log, the wait for a held lock, and the failures.
# Usage: setup_profiles.sh SOURCE_DIR
set -eu
src=$1
. "$(dirname "$0")/setup_stand_ins.sh"
printf '# the demo\ncmake\n  g++  # the compiler\n\n' >"$work/lists/demo.list"
printf 'libgtest-dev\n# the i386 build\nlibxml2-dev:i386\n' >"$work/lists/test.list"

cat >"$work/want.out" <<OUT
setup: updating the package lists
setup: installing 2 packages for demo: cmake g++
OUT
cat >"$work/want.calls" <<OUT
$apt update
$apt install -y --no-install-recommends cmake g++
OUT
check "demo: its own list only, no i386" demo 0

cat >"$work/want.out" <<OUT
setup: adding the i386 architecture
setup: updating the package lists
setup: installing 3 packages for test: g++ libgtest-dev libxml2-dev:i386
OUT
cat >"$work/want.calls" <<OUT
dpkg --add-architecture i386
$apt update
$apt install -y --no-install-recommends g++ libgtest-dev libxml2-dev:i386
OUT
check "test: the demo's list too, and an i386 entry adds the architecture" test 0 installed=cmake

: >"$work/want.out"
check "nothing missing: no output, no call" demo 0 "installed=cmake
g++"

: >"$work/want.out"
check "package: no list yet, nothing to install" package 0

cat >"$work/want.out" <<OUT
setup: updating the package lists
setup: waiting for the package manager, locked by process 4242 (apt-get) (up to 2 s)
setup: installing 2 packages for demo: cmake g++
OUT
cat >"$work/want.calls" <<OUT
$apt update
$apt install -y --no-install-recommends cmake g++
OUT
check "a lock held for a while is waited for" demo 0 lock=1

cat >"$work/want.out" <<OUT
setup: updating the package lists
setup: waiting for the package manager, locked by process 4242 (apt-get) (up to 2 s)
setup: the package manager is still locked by process 4242 (apt-get) after 2 s; let it finish (or stop it), then run this again
OUT
check "a lock still held" demo 1 lock=-1

cat >"$work/want.out" <<OUT
setup: updating the package lists
setup: installing 2 packages for demo: cmake g++
setup: that failed (exit status 100); the package manager's output is in $log/setup-demo.log, ending:
    Reading package lists... (noise that belongs in the log)
    Reading package lists... (noise that belongs in the log)
    E: Unable to locate package nosuch
OUT
cat >"$work/want.calls" <<OUT
$apt update
$apt install -y --no-install-recommends cmake g++
OUT
check "a failure names the log" demo 1 broken=1

cat >"$work/want.out" <<OUT
setup: missing for demo: cmake g++
setup: root installs them: run this command as root, or scripts/setup demo (on a desktop: sudo)
OUT
check "not root" demo 1 uid=1000

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
