# Sourced by the tests of scripts/setup: a stand-in package manager (dpkg, dpkg-query, apt-get and
# id on PATH) in a temporary directory $work, and check(), which runs set-up against it.
# Needs $src, the source directory.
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

# check NAME PROFILE STATUS [STATE SETTINGS...]: runs set-up in a fresh state (under the command in
# $setup_runner, if any), then compares its terminal output and the package manager's calls with
# the files "$work/want.out" and "$work/want.calls" (a missing want.calls: no call).
check() {
    name=$1 profile=$2 want_status=$3
    shift 3
    rm -rf "$state" "$work/logs"
    mkdir "$state"
    echo 0 >"$state/uid"
    for setting; do echo "${setting#*=}" >"$state/${setting%%=*}"; done
    status=0
    $setup_runner env STATE="$state" PATH="$stubs:$PATH" TESSA_PACKAGE_LISTS="$work/lists" TESSA_LOG_DIR="$work/logs" \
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
setup_runner=""
