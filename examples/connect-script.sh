#!/bin/sh
# Example connect script for the tessaline plug-in.
#
# The plug-in runs the host's connect script once the tunnel is up, with the settings the gateway
# assigned in the environment:
#   VPNGATEWAY            gateway address               10.0.0.1
#   INTERNAL_IP4_ADDRESS  address assigned to this host  10.8.0.5
#   route_netmask_1       netmask of the tunnel network 255.255.255.0
#   foreign_option_1      "dhcp-option DNS <assigned server> <system servers before the tunnel>..."
#   reason                "connect"
#   domain_names          search names of the system, then the assigned domain, blank-separated
#
# By default it changes nothing and prints the commands it would run. Give --apply (or set
# TESSA_APPLY=1) to run them. TESSA_IFACE names the interface for the address (default: the one
# `ip route get` finds towards the gateway, else eth0); TESSA_RESOLV_CONF the resolver file to write
# (default /etc/resolv.conf). Before the first change to it, --apply keeps a copy of the resolver file
# as <file>.tessa-backup (an existing copy is kept); put it back by hand after the tunnel is down.
#
# The values come from the gateway: each is checked before it is used, and none is ever passed
# through eval or a shell.
set -eu
set -f  # the values are split into words below, never expanded as patterns

apply=${TESSA_APPLY:-0}
for arg in "$@"; do
    case $arg in
        --apply) apply=1 ;;
        --dry-run) apply=0 ;;
        *) echo "connect-script: unknown argument: $arg" >&2; exit 2 ;;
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
run ip address add "$address/32" dev "$iface"
run ip route replace "$(network_of "$address" "$netmask")/$prefix" dev "$iface" src "$address"

resolv=${TESSA_RESOLV_CONF:-/etc/resolv.conf}
content=""
[ -n "$search" ] && content="search${search}
"
for server in $servers; do
    content="${content}nameserver $server
"
done
if [ "$apply" = 1 ]; then
    if [ -f "$resolv" ] && [ ! -e "$resolv.tessa-backup" ]; then
        cp -p "$resolv" "$resolv.tessa-backup"
    fi
    printf '%s' "$content" > "$resolv"
else
    echo "would write $resolv:"
    printf '%s' "$content" | sed 's/^/    /'
fi
