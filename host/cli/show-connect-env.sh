#!/bin/sh
# Connect script for the demo and the tests: writes the variables the plug-in exported, one
# NAME=value line each, to the file given as the only argument.
set -eu
out=$1
{
    for name in VPNGATEWAY INTERNAL_IP4_ADDRESS route_netmask_1 foreign_option_1 reason domain_names; do
        eval "value=\${$name-(unset)}"
        printf '%s=%s\n' "$name" "$value"
    done
} > "$out"
