#!/bin/sh
# One whole connection through the stand-in host and IKE daemon, with no input from the user.
# Everything runs in a temporary home that nss_wrapper gives the current user, so the real home
# is never touched.            usage: host/cli/demo.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)
cli=$build/host/cli/quillane-cli
racoon=$build/host/racoon/tessa-racoon
for prog in "$cli" "$racoon"; do
    [ -x "$prog" ] || { echo "demo: $prog is not built" >&2; exit 1; }
done

# Short: the admin socket path must fit a Unix socket address.
work=$(mktemp -d "${TMPDIR:-/tmp}/tessa-demo.XXXXXX")
daemon_pid=""
cleanup() {
    if [ -n "$daemon_pid" ]; then
        kill "$daemon_pid" 2>/dev/null || true
        wait "$daemon_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

home=$work/home
mkdir -m 700 "$home"
uid=$(id -u)
gid=$(id -g)
printf 'demo:x:%s:%s:Tessa Demo:%s:/bin/sh\n' "$uid" "$gid" "$home" > "$work/passwd"
printf 'demo:x:%s:\n' "$gid" > "$work/group"
export LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_PASSWD="$work/passwd" NSS_WRAPPER_GROUP="$work/group"
# A sanitizer build loads the preload library before its runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:-verify_asan_link_order=0:detect_leaks=0}"
if [ "$(getent passwd "$uid" | cut -d: -f6)" != "$home" ]; then
    echo "demo: nss_wrapper is not active; refusing to run against the real home" >&2
    exit 1
fi
cp "$here/show-connect-env.sh" "$work/connect.sh"
profile=$home/.quillane/vendorprofiles/office

section() { printf '\n===== %s =====\n' "$*"; }

echo "demo: home directory for uid $uid is $home (through nss_wrapper)"

section "1. vendor profile 'office': written, read back, user name stored, group password decoded"
printf 'grouppw\n' | "$cli" --profile-demo office --group office --gateway-ip 192.0.2.1 --user bob

section "2. IKE daemon stand-in on $work/admin.sock"
"$racoon" --socket "$work/admin.sock" --log "$work/racoon.log" --domain office.example \
    > "$work/racoon.out" 2>&1 &
daemon_pid=$!
tries=0
until grep -q 'listening on' "$work/racoon.out" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$daemon_pid" 2>/dev/null; then
        cat "$work/racoon.out" >&2
        echo "demo: the daemon stand-in did not start" >&2
        exit 1
    fi
    sleep 0.1
done
cat "$work/racoon.out"

section "3. connection with the scripted input (init, racoon.conf, credentials, event 4, profile update)"
echo "standard input:"
script_input='XAuth User alice\nXAuth Password s3cret pass\nIPSec ID office\nIPSec Password grouppw\nIPSec Password EncFlag 0\n'
printf '%b' "$script_input" | sed -e 's/^\(XAuth Password \).*/\1(hidden)/' -e 's/^\(IPSec Password \)[^E].*/\1(hidden)/' \
    -e 's/^/    /'
printf '%b' "$script_input" | "$cli" --source 192.0.2.10 --gateway 192.0.2.1 --auth 2 --dh 2 --pfs 2 \
    --admin-socket "$work/admin.sock" --script "sh $work/connect.sh $work/env.txt" --verbose \
    --show-conf --update-profile office --block-out "$work/block.bin"

section "the credential block as the daemon reads it"
"$racoon" --decode-block "$work/block.bin"

section "messages the daemon received"
# Long hex dumps are cut; the decoded line below each shows its fields.
awk 'length($0) > 124 { print substr($0, 1, 120) " ..."; next } { print }' "$work/racoon.log"

section "environment the connect script saw"
cat "$work/env.txt"

section "updated profile $profile"
cat "$profile"

section "4. connection with the vendor profile (Enter keeps the stored user name)"
rm -f "$work/env.txt"
printf '\npr0file-pass\n' | "$cli" --source 192.0.2.10 --gateway 192.0.2.1 --auth 2 --profile office \
    --proposal-mode 4 --proposal-dh 2 --proposal-pfs 0 --admin-socket "$work/admin.sock" \
    --script "sh $work/connect.sh $work/env.txt" --verbose
echo "racoon.conf exchange mode from the host's proposal record:"
grep 'exchange_mode' "$home/.quillane/racoon.conf"
echo "connect script saw:"
sed 's/^/    /' "$work/env.txt"

section "stopping the daemon stand-in (pid $daemon_pid)"
kill "$daemon_pid"
wait "$daemon_pid" || true
daemon_pid=""
echo "demo: done"
