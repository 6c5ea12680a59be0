#!/bin/sh
# The stand-in host GUI with the plug-in, end to end: the profile dialog writes a profile, the main
# window loads it, connects, and carries the admin-port exchange to the daemon stand-in.
# Usage: host_with_daemon.sh HOST PLUGIN RACOON   (under xvfb-run, with nss_wrapper preloaded)
set -eu
host=$1 plugin=$2 racoon=$3
work=$(mktemp -d)
racoon_pid=
cleanup() {
    [ -n "$racoon_pid" ] && kill "$racoon_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- host"; cat "$work/host.out" 2>/dev/null || true; exit 1; }

mkdir -p "$work/home/.quillane/vendorprofiles"
# Names from the real databases: the passwd file the wrapper reads is the one written here.
user=$(env -u LD_PRELOAD id -un) group=$(env -u LD_PRELOAD id -gn)
printf '%s:x:%s:%s:test:%s:/bin/sh\n' "$user" "$(id -u)" "$(id -g)" "$work/home" >"$NSS_WRAPPER_PASSWD"
printf '%s:x:%s:\n' "$group" "$(id -g)" >"$NSS_WRAPPER_GROUP"
profile="$work/home/.quillane/vendorprofiles/office"

"$host" --plugin "$plugin" --profile-dialog --profile "$profile" --group sales --group-password 's3cret' \
    --gateway 192.0.2.1 >"$work/pm.out" || fail "profile dialog run"
grep -q 'host: pm_write returned 0' "$work/pm.out" || fail "profile not written"
grep -q 'dialog shows group "sales" and a group password of 6 characters' "$work/pm.out" || fail "dialog load"
grep -q s3cret "$profile" && fail "clear group password stored"

# Usage: start_daemon MAX_CONNS [DAEMON OPTIONS]
start_daemon() {
    max=$1
    shift
    rm -f "$work/racoon.out"
    "$racoon" --socket "$work/admin.sock" --max-conns "$max" --log "$work/racoon.log" "$@" >"$work/racoon.out" &
    racoon_pid=$!
    for _ in $(seq 300); do grep -q listening "$work/racoon.out" 2>/dev/null && break; sleep 0.1; done
    grep -q listening "$work/racoon.out" || fail "daemon stand-in did not start"
}
# Usage: connect OUTPUT
connect() {
    "$host" --plugin "$plugin" --profile "$profile" --user alice --password pw --server 192.0.2.1 \
        --source 192.0.2.10 --racoon-socket "$work/admin.sock" --racoon-conf "$work/racoon.conf" \
        >"$1" || fail "main window run"
}
stop_daemon() {
    kill "$racoon_pid" 2>/dev/null || true
    wait "$racoon_pid" 2>/dev/null || true
    racoon_pid=
}

start_daemon 2
connect "$work/host.out"
wait "$racoon_pid" || fail "daemon stand-in"
racoon_pid=

grep -q 'group name \[5\] "sales"' "$work/host.out" || fail "group name in the block"
grep -q 'user name \[5\] "alice"' "$work/host.out" || fail "user name in the block"
grep -q 'plug-in sent command 0x0306, 1176 bytes' "$work/host.out" || fail "no SA replacement"
grep -q 'host: racoon.conf hook returned 0' "$work/host.out" || fail "racoon.conf"
grep -q 'host: unloaded, host frame restored' "$work/host.out" || fail "frame restore"
grep -q 'second 10.8.0.5, third 192.0.2.1' "$work/racoon.log" || fail "daemon did not get the assigned address"
grep -q '<username>alice</username>' "$profile" || fail "user name not stored"
# A daemon answering every message with vendor data gets one SA replacement for the one request.
start_daemon 0 --mode vendor-always
connect "$work/always.out"
stop_daemon
[ "$(grep -c 'plug-in sent command 0x0306' "$work/always.out")" = 1 ] || fail "not one SA replacement: $(cat "$work/always.out")"

# An error reply is reported and answered with nothing.
start_daemon 0 --mode error
connect "$work/error.out"
stop_daemon
grep -q 'Admin port has returned error' "$work/error.out" || fail "error reply not reported: $(cat "$work/error.out")"
grep -q 'plug-in sent command 0x0306' "$work/error.out" && fail "SA replacement after an error reply"

echo "host with daemon: ok"
