#!/bin/sh
# Example connect script for the tessaline plug-in: applies the settings the gateway assigned.
# A dry run by default; --help tells what it does and what it reads.
#
# The values come from the gateway: each is checked before it is used, and none is ever passed
# through eval or a shell.
set -eu
set -f  # the values are split into words below, never expanded as patterns

usage() {
    cat <<'USAGE'
usage: connect-script.sh [--dry-run | --apply | --help]

Applies the settings the gateway assigned, which the tessaline plug-in hands to the host's
connect script in the environment once the tunnel is up:
  VPNGATEWAY            gateway address                       192.0.2.10
  INTERNAL_IP4_ADDRESS  address assigned to this host         10.8.0.5
  route_netmask_1       netmask of the tunnel network         255.255.255.0
  foreign_option_1      "dhcp-option DNS <assigned server> <servers the system had>..."
  reason                "connect"
  domain_names          search names of the system, then the assigned domain

  --dry-run  print the commands it would run and change nothing (the default)
  --apply    run them (or set TESSA_APPLY=1): the address with its netmask on the interface,
             the route to the tunnel network, the name servers and search names
  --help     show this text

The name servers go to systemd-resolved (resolvectl) when it runs, else to resolvconf when it
is installed, else into /etc/resolv.conf, of which --apply first keeps a copy as
/etc/resolv.conf.tessa-backup (an existing copy is kept). Nothing is undone when the tunnel
goes down: put the copy back, or run `resolvconf -d IFACE` or `resolvectl revert IFACE`.
Settings (environment):
  TESSA_IFACE        the interface (default: the one `ip route get` finds towards the
                     gateway, else eth0)
  TESSA_RESOLV_CONF  write this resolver file, whatever the system has (with its backup)
USAGE
}

apply=${TESSA_APPLY:-0}
for arg in "$@"; do
    case $arg in
        --apply) apply=1 ;;
        --dry-run) apply=0 ;;
        --help) usage; exit 0 ;;
        *) echo "connect-script: unknown argument: $arg (try --help)" >&2; exit 2 ;;
    esac
done

fail() { echo "connect-script: $*" >&2; exit 1; }

is_ipv4() {
    case $1 in
        *[!0-9.]*|*..*|.*|*.) return 1 ;;
    esac
    # No leading zeros: the shell's arithmetic would read them as octal.
    case .$1 in
        *.0[0-9]*) return 1 ;;
    esac
    old_ifs=$IFS; IFS=.
    # shellcheck disable=SC2086
    set -- $1
    IFS=$old_ifs
    [ $# -eq 4 ] || return 1
    for octet in "$@"; do
        [ -n "$octet" ] && [ "$octet" -le 255 ] || return 1
    done
}

is_domain() {
    case $1 in
        ''|*[!A-Za-z0-9.-]*|-*|.*) return 1 ;;
    esac
}

# Prefix length of a contiguous netmask.
mask_prefix() {
    old_ifs=$IFS; IFS=.
    # shellcheck disable=SC2086
    set -- $1
    IFS=$old_ifs
    bits=0; seen_zero=0
    for octet in "$@"; do
        for weight in 128 64 32 16 8 4 2 1; do
            if [ "$octet" -ge "$weight" ]; then
                [ $seen_zero -eq 0 ] || return 1
                octet=$((octet - weight)); bits=$((bits + 1))
            else
                seen_zero=1
            fi
        done
    done
    echo "$bits"
}

network_of() {
    old_ifs=$IFS; IFS=.
    # shellcheck disable=SC2086
    set -- $1 $2
    IFS=$old_ifs
    echo "$(($1 & $5)).$(($2 & $6)).$(($3 & $7)).$(($4 & $8))"
}

run() {
    if [ "$apply" = 1 ]; then
        "$@"
    else
        echo "would run: $*"
    fi
}

[ "${reason:-}" = connect ] || fail "reason is '${reason:-}', expected 'connect'"
gateway=${VPNGATEWAY:-}
address=${INTERNAL_IP4_ADDRESS:-}
netmask=${route_netmask_1:-}
is_ipv4 "$gateway" || fail "VPNGATEWAY is not an IPv4 address: '$gateway'"
is_ipv4 "$address" || fail "INTERNAL_IP4_ADDRESS is not an IPv4 address: '$address'"
is_ipv4 "$netmask" || fail "route_netmask_1 is not an IPv4 netmask: '$netmask'"
prefix=$(mask_prefix "$netmask") || fail "route_netmask_1 is not a contiguous netmask: '$netmask'"

# foreign_option_1: "dhcp-option DNS <servers...>"
# shellcheck disable=SC2086  # split into words on purpose; globbing is off
set -- ${foreign_option_1:-}
if [ "${1:-}" != dhcp-option ] || [ "${2:-}" != DNS ]; then
    fail "foreign_option_1 does not start with 'dhcp-option DNS'"
fi
shift 2
servers=""
for server in "$@"; do
    is_ipv4 "$server" || fail "not a name server address: '$server'"
    case " $servers " in *" $server "*) ;; *) servers="$servers $server" ;; esac
done

[ -n "$servers" ] || fail "foreign_option_1 names no DNS server"

search=""
for name in ${domain_names:-}; do
    is_domain "$name" || fail "not a domain name: '$name'"
    search="$search $name"
done

iface=${TESSA_IFACE:-}
if [ -z "$iface" ]; then
    if command -v ip >/dev/null 2>&1; then
        iface=$(ip -o route get "$gateway" 2>/dev/null | sed -n 's/.* dev \([^ ]*\).*/\1/p')
    fi
    iface=${iface:-eth0}
fi
case $iface in *[!A-Za-z0-9_.:-]*|'') fail "not an interface name: '$iface'" ;; esac

echo "tunnel up: gateway $gateway, address $address/$prefix on $iface"
# "replace": a second run finds the address there and changes nothing.
run ip address replace "$address/$prefix" dev "$iface"
run ip route replace "$(network_of "$address" "$netmask")/$prefix" dev "$iface" src "$address"

# Where the name servers go: a file asked for, else the system's resolver manager, else the file.
resolver_manager() {
    if [ -n "${TESSA_RESOLV_CONF:-}" ]; then
        echo file
    elif command -v resolvectl >/dev/null 2>&1 && resolvectl status >/dev/null 2>&1; then
        echo resolvectl
    elif command -v resolvconf >/dev/null 2>&1; then
        echo resolvconf
    else
        echo file
    fi
}

content=""
[ -n "$search" ] && content="search${search}
"
for server in $servers; do
    content="${content}nameserver $server
"
done

# shellcheck disable=SC2086  # lists of checked words
case $(resolver_manager) in
    resolvectl)
        run resolvectl dns "$iface" $servers
        [ -z "$search" ] || run resolvectl domain "$iface" $search
        ;;
    resolvconf)
        if [ "$apply" = 1 ]; then
            printf '%s' "$content" | resolvconf -a "$iface"
        else
            echo "would run: resolvconf -a $iface, with:"
            printf '%s' "$content" | sed 's/^/    /'
        fi
        ;;
    file)
        resolv=${TESSA_RESOLV_CONF:-/etc/resolv.conf}
        if [ "$apply" = 1 ]; then
            if [ -f "$resolv" ] && [ ! -e "$resolv.tessa-backup" ]; then
                cp -p "$resolv" "$resolv.tessa-backup"
            fi
            printf '%s' "$content" > "$resolv"
        else
            echo "would write $resolv:"
            printf '%s' "$content" | sed 's/^/    /'
        fi
        ;;
esac
