#!/bin/sh
# The examples in docs/ are what the programs produce: each fenced block after a
# "<!-- checked: NAME -->" marker is compared with a real run.
# Usage: check_examples.sh SOURCE_DIR BUILD_DIR   (run by ctest in a temporary home)
set -eu
src=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

# The block after the marker in a document.
example() {
    awk -v name="$2" '
        $0 == "<!-- checked: " name " -->" { armed = 1; next }
        armed && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$1"
}

compare() {
    if cmp -s "$2" "$3"; then
        echo "ok: $1"
        passed=$((passed + 1))
    else
        echo "FAIL: $1 differs from the documentation:"
        diff -u "$2" "$3" || true
        failures=$((failures + 1))
    fi
}

# A private home for the programs, through the password database.
home="$work/home"
mkdir -p "$home/.quillane/vendorprofiles"
printf 'tessauser:x:%s:%s:Tessa:%s:/bin/sh\n' "$(id -u)" "$(id -g)" "$home" > "$NSS_WRAPPER_PASSWD"
printf 'tessagroup:x:%s:\n' "$(id -g)" > "$NSS_WRAPPER_GROUP"

# Connect script, dry run.
example "$src/docs/connect-script.md" connect-script-dry-run > "$work/expected"
env -i PATH="$PATH" VPNGATEWAY=192.0.2.10 INTERNAL_IP4_ADDRESS=10.8.0.5 route_netmask_1=255.255.255.0 \
    foreign_option_1="dhcp-option DNS 10.8.0.1 192.168.1.1" reason=connect domain_names="alpha beta gamma" \
    TESSA_IFACE=eth0 sh "$src/examples/connect-script.sh" > "$work/actual"
compare "connect script dry run" "$work/expected" "$work/actual"

# Values from the gateway that are not what they should be stop the script before any command.
for bad in 'INTERNAL_IP4_ADDRESS=10.8.0.09' 'INTERNAL_IP4_ADDRESS=10.8.0.5;reboot' 'route_netmask_1=255.0.255.0' \
           'foreign_option_1=dhcp-option DNS' 'foreign_option_1=dhcp-option DNS 10.8.0.1 $(reboot)' \
           'domain_names=alpha ../beta' 'reason=disconnect'; do
    if env -i PATH="$PATH" VPNGATEWAY=192.0.2.10 INTERNAL_IP4_ADDRESS=10.8.0.5 route_netmask_1=255.255.255.0 \
           foreign_option_1="dhcp-option DNS 10.8.0.1" reason=connect domain_names=alpha TESSA_IFACE=eth0 \
           "$bad" sh "$src/examples/connect-script.sh" > "$work/bad.out" 2>&1 ||
       grep -q 'would run' "$work/bad.out"; then
        echo "FAIL: connect script accepted $bad:"
        cat "$work/bad.out"
        failures=$((failures + 1))
        refusals_failed=1
    fi
done
if [ -z "${refusals_failed:-}" ]; then echo "ok: connect script refusals"; passed=$((passed + 1)); fi

# The profile example: written by tessa-profile, user name stored afterwards.
example "$src/docs/vendor-profile.md" profile-example > "$work/expected"
printf 'grouppw\n' | "$build/tools/tessa_profile/tessa-profile" create office --group office \
    --gateway 192.0.2.10 --password-stdin > /dev/null
"$build/tools/tessa_profile/tessa-profile" set-user office alice > /dev/null
compare "vendor profile example" "$work/expected" "$home/.quillane/vendorprofiles/office"

# The scripted input example gives the documented credentials.
example "$src/docs/command-line.md" scripted-input > "$work/input"
"$build/host/cli/quillane-cli" --auth 2 --gateway 192.0.2.10 --steps init,creds < "$work/input" > "$work/cli.out"
for want in 'group name +office' 'group password +0772223eddba734de7' 'user name +alice' \
            'user password +\*+ \(11 characters'; do
    if ! grep -Eq "$want" "$work/cli.out"; then
        echo "FAIL: scripted input example: no line matching '$want' in:"
        cat "$work/cli.out"
        failures=$((failures + 1))
        scripted_failed=1
    fi
done
if [ -z "${scripted_failed:-}" ]; then echo "ok: scripted input example"; passed=$((passed + 1)); fi

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
