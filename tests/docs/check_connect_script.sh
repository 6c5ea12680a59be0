#!/bin/sh
# The example connect script's usage text and its dry runs with each resolver manager are what
# docs/connect-script.md shows. resolvectl and resolvconf are stand-ins on PATH.
# Usage: check_connect_script.sh SOURCE_DIR
set -eu
src=$1
doc=$src/docs/connect-script.md
script=$src/examples/connect-script.sh
. "$src/tests/docs/check_common.sh"
. "$src/tests/docs/checked_blocks.sh"

# stub DIR NAME STATUS: a stand-in that answers "status" with that exit status, anything else with 0.
stub() {
    # shellcheck disable=SC2016  # the stand-in's own "$1"
    printf '#!/bin/sh\n[ "$1" != status ] || exit %s\nexit 0\n' "$3" >"$1/$2"
    chmod +x "$1/$2"
}
mkdir "$work/resolved" "$work/resolvconf"
stub "$work/resolved" resolvectl 0
stub "$work/resolvconf" resolvectl 1
stub "$work/resolvconf" resolvconf 0

dry_run() { # extra PATH, then the environment's extra settings
    path=$1
    shift
    env -i PATH="$path:$PATH" VPNGATEWAY=192.0.2.10 INTERNAL_IP4_ADDRESS=10.8.0.5 route_netmask_1=255.255.255.0 \
        foreign_option_1="dhcp-option DNS 10.8.0.1 192.168.1.1" reason=connect domain_names="alpha beta gamma" \
        TESSA_IFACE=eth0 "$@" sh "$script" --dry-run
}

example "$doc" connect-script-help >"$work/expected"
sh "$script" --help >"$work/actual"
compare "connect script --help" "$work/expected" "$work/actual"

example "$doc" connect-script-dry-run-resolvectl >"$work/expected"
dry_run "$work/resolved" >"$work/actual"
compare "dry run with systemd-resolved" "$work/expected" "$work/actual"

example "$doc" connect-script-dry-run-resolvconf >"$work/expected"
dry_run "$work/resolvconf" >"$work/actual"
compare "dry run with resolvconf" "$work/expected" "$work/actual"

# A file named in TESSA_RESOLV_CONF is written whatever manager the system has.
example "$doc" connect-script-dry-run >"$work/expected"
dry_run "$work/resolved" TESSA_RESOLV_CONF=/etc/resolv.conf >"$work/actual"
compare "dry run with TESSA_RESOLV_CONF and systemd-resolved" "$work/expected" "$work/actual"

status=0
sh "$script" --no-such-option >"$work/out" 2>&1 || status=$?
if [ $status -eq 2 ] && grep -q 'unknown argument: --no-such-option (try --help)' "$work/out"; then
    pass "an unknown argument points to --help"
else
    fail "unknown argument: exit status $status, output:"
    cat "$work/out"
fi

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
