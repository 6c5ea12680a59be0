#!/bin/sh
# The end-to-end command-line connection and the GUI hook sequence under valgrind memcheck: any
# invalid access, use of uninitialised memory, bad free or definite leak fails the run.
# Usage: memcheck.sh cli SUPPRESSIONS QUILLANE_CLI RACOON
#        memcheck.sh gui SUPPRESSIONS GUI_HOST PLUGIN RACOON     (under xvfb-run)
# nss_wrapper is preloaded by ctest; the passwd file it reads is written here. Exit status 77
# (skipped) where the programs are i386 ones that binfmt_misc hands to an emulator: valgrind cannot
# run under it.
set -eu
what=$1 supp=$2

# The interpreters binfmt_misc may start an i386 program with: those of its enabled entries for them.
i386_emulators() {
    for entry in /proc/sys/fs/binfmt_misc/*; do
        [ -f "$entry" ] && [ "$(head -n 1 "$entry" 2>/dev/null)" = enabled ] || continue
        grep -q '^magic 7f454c460101010000000000000000000200030' "$entry" || continue
        sed -n 's/^interpreter //p' "$entry"
    done | tr '\n' ' ' | sed 's/ $//'
}
# An ELF file for 32-bit little-endian x86 (class 1, data 1, machine 3).
is_i386() {
    case $(od -An -tx1 -N 20 "$1" | tr -d ' \n') in 7f454c460101*0300) return 0 ;; esac
    return 1
}
emulators=$(i386_emulators)
if [ -n "$emulators" ] && is_i386 "$3"; then
    echo "skipped: valgrind cannot run i386 programs under the emulator that binfmt_misc hands them to ($emulators)"
    exit 77
fi
work=$(mktemp -d)
racoon_pid=
cleanup() {
    [ -n "$racoon_pid" ] && kill "$racoon_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for f in "$work"/*.out "$work"/*.vg; do [ -s "$f" ] && { echo "--- $f"; cat "$f"; }; done
    exit 1
}

mkdir -p "$work/home/.quillane/vendorprofiles"
user=$(env -u LD_PRELOAD id -un) group=$(env -u LD_PRELOAD id -gn)
printf '%s:x:%s:%s:test:%s:/bin/sh\n' "$user" "$(id -u)" "$(id -g)" "$work/home" >"$NSS_WRAPPER_PASSWD"
printf '%s:x:%s:\n' "$group" "$(id -g)" >"$NSS_WRAPPER_GROUP"

# memcheck NAME PROGRAM ARGS... < input: one program under memcheck, its exit status kept.
memcheck() {
    name=$1
    shift
    status=0
    valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
        --show-leak-kinds=definite --num-callers=40 --suppressions="$supp" --log-file="$work/$name.vg" \
        "$@" >"$work/$name.out" 2>&1 || status=$?
    [ "$status" -ne 99 ] || fail "$name: memcheck found errors"
    [ "$status" -eq 0 ] || fail "$name: exit status $status"
    ! grep -q '^==[0-9]*== ' "$work/$name.vg" || fail "$name: memcheck reported something"
    echo "$name: clean"
}

start_racoon() {
    "$1" --socket "$work/admin.sock" --log "$work/racoon.log" >"$work/racoon.stdout" &
    racoon_pid=$!
    for _ in $(seq 100); do grep -q listening "$work/racoon.stdout" 2>/dev/null && return 0; sleep 0.1; done
    fail "daemon stand-in did not start"
}

profile="$work/home/.quillane/vendorprofiles/office"

case $what in
cli)
    cli=$3 racoon=$4
    start_racoon "$racoon"
    # Interactive creation, then a connection from the profile with typed credentials, then one
    # from the scripted input: init, racoon.conf, credentials, event 4, profile update.
    printf 'office\ngrouppw\n192.0.2.1\n' |
        memcheck create "$cli" --create-profile office
    printf 'alice\nuserpw\n' |
        memcheck profile "$cli" --source 192.0.2.10 --gateway 192.0.2.1 --auth 2 --profile office \
            --admin-socket "$work/admin.sock" --script true --verbose
    printf 'XAuth User bob\nXAuth Password s3cret pass\nIPSec ID office\nIPSec Password grouppw\nIPSec Password EncFlag 0\n' |
        memcheck scripted "$cli" --source 192.0.2.10 --gateway 192.0.2.1 --auth 2 \
            --admin-socket "$work/admin.sock" --script true --verbose --update-profile office
    grep -q 'nortel_event_handler(4): 0' "$work/scripted.out" || fail "no event 4"
    grep -q 'Successfully sent plugin message ADMIN_REPLACE_SAINFO' "$work/scripted.out" || fail "no SA replacement"
    grep -q 'nortel_update_profile(office): 0' "$work/scripted.out" || fail "no profile update"
    grep -q '<username>bob</username>' "$profile" || fail "user name not stored"
    ;;
gui)
    host=$3 plugin=$4 racoon=$5
    start_racoon "$racoon"
    memcheck dialog "$host" --plugin "$plugin" --profile-dialog --profile "$profile" --group sales \
        --group-password s3cret --gateway 192.0.2.1 </dev/null
    grep -q 'host: pm_write returned 0' "$work/dialog.out" || fail "profile not written"
    memcheck main "$host" --plugin "$plugin" --profile "$profile" --user alice --password pw \
        --server 192.0.2.1 --source 192.0.2.10 --racoon-socket "$work/admin.sock" \
        --racoon-conf "$work/racoon.conf" </dev/null
    grep -q 'plug-in sent command 0x0306' "$work/main.out" || fail "no SA replacement"
    grep -q 'host: racoon.conf hook returned 0' "$work/main.out" || fail "racoon.conf"
    grep -q 'host: unloaded, host frame restored' "$work/main.out" || fail "frame restore"
    grep -q '<username>alice</username>' "$profile" || fail "user name not stored"
    ;;
*)
    fail "unknown run $what"
    ;;
esac
