#!/bin/sh
# examples/connect-script.sh --apply for real, in a private network and mount namespace: a dummy
# (or veth) interface stands for the tunnel, /etc is a private overlay with a resolver file bound
# over /etc/resolv.conf. For each way the name servers are handed over (the file; resolvconf and
# resolvectl as stand-ins on PATH): the address and netmask on the interface, the route to the
# tunnel network, the name servers and search names, the backup, and a second run that changes
# nothing more. Exit status 77 (skipped) where it cannot run: not root, or no namespaces.
# Usage: connect_script_apply.sh SOURCE_DIR
set -eu
src=$1
skip() { echo "skipped: $*"; exit 77; }

# ---- inside the namespace: connect_script_apply.sh SOURCE_DIR --inside MANAGER DIR ----

private_etc() { # dir
    mount -t tmpfs tmpfs "$1" || skip "no tmpfs in a private mount namespace"
    mkdir "$1/upper" "$1/overlay-work" "$1/bin" "$1/state"
    mount -t overlay overlay -o "lowerdir=/etc,upperdir=$1/upper,workdir=$1/overlay-work" /etc ||
        skip "no overlay file system for a private /etc"
    printf 'nameserver 192.0.2.53\nsearch before.example\n' >"$1/resolv.conf"
    cp "$1/resolv.conf" "$1/resolv.before"
    # A plain file to bind over, whatever the system has at that path.
    rm -f /etc/resolv.conf
    : >/etc/resolv.conf
    mount --bind "$1/resolv.conf" /etc/resolv.conf
}

# No IPv6 duplicate address detection in the namespace: the interfaces' link-local addresses are
# settled at once, not "tentative" in one snapshot and settled in the next.
no_duplicate_address_detection() {
    for conf in /proc/sys/net/ipv6/conf/all /proc/sys/net/ipv6/conf/default; do
        if [ -w "$conf/accept_dad" ]; then echo 0 >"$conf/accept_dad"; fi
    done
}

tunnel_interface() {
    no_duplicate_address_detection
    ip link set lo up
    if ip link add tun0 type dummy 2>/dev/null; then
        :
    elif ip link add tun0 type veth peer name tun0-peer 2>/dev/null; then
        ip link set tun0-peer up
    else
        skip "neither dummy nor veth interfaces can be made"
    fi
    ip link set tun0 up
}

# The script's PATH: the tools it uses, and the resolver manager's stand-in, which keeps what it
# is given in DIR/state as the real one keeps its records.
script_path() { # dir manager
    for tool in ip cp sed cat; do ln -s "$(command -v "$tool")" "$1/bin/$tool"; done
    case $2 in
        resolvconf) cat >"$1/bin/resolvconf" <<STUB ;;
#!/bin/sh
echo "resolvconf \$*" >>"$1/state/calls"
[ "\$1" != -a ] || cat >"$1/state/record.\$2"
STUB
        resolvectl) cat >"$1/bin/resolvectl" <<STUB ;;
#!/bin/sh
echo "resolvectl \$*" >>"$1/state/calls"
what=\$1
[ "\$what" = status ] && exit 0
link=\$2
shift 2
echo "\$*" >"$1/state/\$what.\$link"
STUB
    esac
    chmod +x "$1/bin"/*
}

apply() { # dir
    env -i PATH="$1/bin" VPNGATEWAY=192.0.2.10 INTERNAL_IP4_ADDRESS=10.8.0.5 route_netmask_1=255.255.255.0 \
        foreign_option_1="dhcp-option DNS 10.8.0.1 192.0.2.53" reason=connect \
        domain_names="before.example office.example" TESSA_IFACE=tun0 \
        /bin/sh "$src/examples/connect-script.sh" --apply
}

# Everything the script may change.
snapshot() { # dir
    ip -o address show
    ip route show table all
    for f in /etc/resolv.conf /etc/resolv.conf.tessa-backup "$1"/state/*; do
        [ -f "$f" ] || continue
        echo "== $f"
        cat "$f"
    done
}

failed=0
check() { # what command...
    what=$1
    shift
    if "$@"; then echo "ok: $manager: $what"; else echo "FAIL: $manager: $what"; failed=1; fi
}
same() { printf '%s' "$1" | cmp -s - "$2"; }
unchanged_resolver() { cmp -s "$1/resolv.before" /etc/resolv.conf && [ ! -e /etc/resolv.conf.tessa-backup ]; }

inside() { # manager dir
    manager=$1 dir=$2
    mkdir -p "$dir"
    private_etc "$dir"
    tunnel_interface
    script_path "$dir" "$manager"

    apply "$dir" >"$dir/state.first-run" 2>&1 || { cat "$dir/state.first-run"; echo "FAIL: $manager: --apply"; exit 1; }
    check "address and netmask on the interface" sh -c 'ip -o -4 address show dev tun0 | grep -q " inet 10\.8\.0\.5/24 "'
    check "route to the tunnel network" \
        sh -c 'ip route show 10.8.0.0/24 | grep -Eq "^10\.8\.0\.0/24 dev tun0 .*src 10\.8\.0\.5( |$)"'
    resolver='search before.example office.example
nameserver 10.8.0.1
nameserver 192.0.2.53
'
    case $manager in
        file)
            check "resolver file with the servers and search names" same "$resolver" /etc/resolv.conf
            check "backup of the resolver file" cmp -s "$dir/resolv.before" /etc/resolv.conf.tessa-backup ;;
        resolvconf)
            check "resolvconf given the servers and search names" same "$resolver" "$dir/state/record.tun0"
            check "resolvconf called once for the interface" same "resolvconf -a tun0
" "$dir/state/calls"
            check "resolver file left to resolvconf" unchanged_resolver "$dir" ;;
        resolvectl)
            check "resolvectl given the servers" same "10.8.0.1 192.0.2.53
" "$dir/state/dns.tun0"
            check "resolvectl given the search names" same "before.example office.example
" "$dir/state/domain.tun0"
            check "resolver file left to systemd-resolved" unchanged_resolver "$dir" ;;
    esac

    snapshot "$dir" >"$dir/after-first"
    rm -f "$dir/state/calls"
    apply "$dir" >"$dir/second-run" 2>&1 || { cat "$dir/second-run"; echo "FAIL: $manager: second --apply"; exit 1; }
    snapshot "$dir" >"$dir/after-second"
    check "a second run changes nothing more" cmp -s "$dir/after-first" "$dir/after-second"
    cmp -s "$dir/after-first" "$dir/after-second" || diff -u "$dir/after-first" "$dir/after-second" || true
    exit $failed
}

if [ "${2:-}" = --inside ]; then
    inside "$3" "$4"
fi

# ---- outside: one fresh namespace for each manager ----

[ "$(id -u)" -eq 0 ] || skip "needs root for a private network and mount namespace"
for tool in unshare ip mount; do command -v "$tool" >/dev/null 2>&1 || skip "needs $tool"; done
unshare -n -m --propagation private true 2>/dev/null || skip "no private network and mount namespaces here"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
real_before=$(cat /etc/resolv.conf 2>/dev/null || echo "(none)")
backup_before=$([ -e /etc/resolv.conf.tessa-backup ] && echo yes || echo no)
failures=0
passed=0
for manager in file resolvconf resolvectl; do
    status=0
    unshare -n -m --propagation private sh "$0" "$src" --inside "$manager" "$work/$manager" \
        >"$work/$manager.out" 2>&1 || status=$?
    cat "$work/$manager.out"
    case $status in
        0) passed=$((passed + 1)) ;;
        77) exit 77 ;;
        *) failures=$((failures + 1)) ;;
    esac
done
if [ "$(cat /etc/resolv.conf 2>/dev/null || echo "(none)")" != "$real_before" ] ||
   [ "$([ -e /etc/resolv.conf.tessa-backup ] && echo yes || echo no)" != "$backup_before" ]; then
    echo "FAIL: the system's own resolver file was touched"
    failures=$((failures + 1))
fi
echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
