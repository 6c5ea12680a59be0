#!/bin/sh
# scripts/setup against a stand-in package manager (dpkg, dpkg-query, apt-get and id on PATH):
# which packages each profile installs, the i386 architecture, one line a step on the terminal with
# the package manager's output in the log, the wait for a held lock, and the failures.
# Usage: setup_profiles.sh SOURCE_DIR
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0
stubs=$work/bin
state=$work/state
mkdir -p "$stubs" "$work/lists"

# dpkg-query -W -f=... PACKAGE: installed when the state lists it.
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
grep -qx "$last" "$STATE/installed" 2>/dev/null && printf 'install ok installed' && exit 0
echo "dpkg-query: no packages found matching $last" >&2
exit 1
STUB
cat >"$stubs/dpkg" <<'STUB'
#!/bin/sh
case $1 in
    --print-foreign-architectures) cat "$STATE/arches" 2>/dev/null ;;
    --add-architecture) echo "dpkg $*" >>"$STATE/calls"; echo "$2" >>"$STATE/arches" ;;
esac
STUB
# apt-get: noisy; "lock" in the state holds the lock for that many more calls (or for ever: "-1").
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "Reading package lists... (noise that belongs in the log)"
held=$(cat "$STATE/lock" 2>/dev/null || echo 0)
if [ "$held" != 0 ]; then
    [ "$held" = -1 ] || echo $((held - 1)) >"$STATE/lock"
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    exit 100
fi
echo "apt-get $*" >>"$STATE/calls"
case " $* " in
    *" install "*) [ ! -e "$STATE/broken" ] || { echo "E: Unable to locate package nosuch" >&2; exit 100; } ;;
esac
seen=0
for arg; do
    [ $seen = 1 ] && case $arg in -*) ;; *) echo "$arg" >>"$STATE/installed" ;; esac
    [ "$arg" = install ] && seen=1
done
exit 0
STUB
cat >"$stubs/id" <<'STUB'
#!/bin/sh
cat "$STATE/uid"
STUB
chmod +x "$stubs"/*

printf '# the demo\ncmake\n  g++  # the compiler\n\n' >"$work/lists/demo.list"
printf 'libgtest-dev\n# the i386 build\nlibxml2-dev:i386\n' >"$work/lists/test.list"

# check NAME PROFILE STATUS [STATE SETTINGS...]: runs set-up in a fresh state, then compares its
# terminal output and the package manager's calls with the files "$work/want.out" and
# "$work/want.calls" (a missing want.calls: no call).
check() {
    name=$1 profile=$2 want_status=$3
    shift 3
    rm -rf "$state" "$work/logs"
    mkdir "$state"
    echo 0 >"$state/uid"
    for setting; do echo "${setting#*=}" >"$state/${setting%%=*}"; done
    status=0
    env STATE="$state" PATH="$stubs:$PATH" TESSA_PACKAGE_LISTS="$work/lists" TESSA_LOG_DIR="$work/logs" \
        TESSA_LOCK_WAIT=2 sh "$src/scripts/setup" "$profile" >"$work/out" 2>&1 || status=$?
    [ -e "$work/want.calls" ] || : >"$work/want.calls"
    [ -e "$state/calls" ] || : >"$state/calls"
    if [ $status -eq "$want_status" ] && cmp -s "$work/want.out" "$work/out" &&
       cmp -s "$work/want.calls" "$state/calls"; then
        echo "ok: $name"
        passed=$((passed + 1))
    else
        echo "FAIL: $name: exit status $status (expected $want_status)"
        diff -u "$work/want.out" "$work/out" || true
        diff -u "$work/want.calls" "$state/calls" || true
        failures=$((failures + 1))
    fi
    rm -f "$work/want.out" "$work/want.calls"
}
apt="apt-get -q -o DPkg::Lock::Timeout=0 -o Dpkg::Use-Pty=0"
log=$work/logs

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
