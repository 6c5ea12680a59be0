#!/bin/sh
# The examples in docs/ are what the programs produce: each fenced block after a
# "<!-- checked: NAME -->" marker is compared with a real run.
# Usage: check_examples.sh SOURCE_DIR BUILD_DIR   (run by ctest in a temporary home)
set -eu
src=$1
build=$2
. "$src/tests/docs/check_common.sh"
. "$src/tests/docs/checked_blocks.sh"

# The examples show the default codec phrases (from the documented cache listing) and grouppw
# encoded under them. Checked with DES itself; a build with other phrases then compares its own
# phrases (from the generated settings) and its own encoding of grouppw in their place.
phrases=$build/tests/docs/codec-phrases
example "$src/docs/codec-settings.md" phrase-cache > "$work/phrase-cache"
default_key=$(sed -n 's/^TESSA_KEY_PHRASE:STRING=//p' "$work/phrase-cache")
default_iv=$(sed -n 's/^TESSA_IV_PHRASE:STRING=//p' "$work/phrase-cache")
shown_answer=$(example "$src/docs/codec-settings.md" phrase-known-answer |
    sed -n 's|^ *<grouppasswd>\([0-9a-f]*\)</grouppasswd>$|\1|p')
default_answer=$("$phrases" encode grouppw "$default_key" "$default_iv")
if [ -n "$shown_answer" ] && [ "$default_answer" = "$shown_answer" ]; then
    pass "grouppw under the default phrases is $shown_answer"
else
    fail "grouppw under the default phrases '$default_key' and '$default_iv' is $default_answer, not '$shown_answer'"
fi
build_key=$("$phrases" key)
build_iv=$("$phrases" iv)
build_answer=$("$phrases" encode grouppw)
if [ "$build_key" = "$default_key" ] && [ "$build_iv" = "$default_iv" ]; then
    for_this_build() { cat; }
else
    echo "note: the build's codec phrases are not the defaults: the examples are checked with this" \
        "build's phrases in place of the defaults, and its $build_answer in place of $shown_answer"
    for_this_build() {
        KEY=$build_key IV=$build_iv SHOWN=$shown_answer ANSWER=$build_answer awk '
            /^TESSA_KEY_PHRASE:STRING=/ { print "TESSA_KEY_PHRASE:STRING=" ENVIRON["KEY"]; next }
            /^TESSA_IV_PHRASE:STRING=/ { print "TESSA_IV_PHRASE:STRING=" ENVIRON["IV"]; next }
            { gsub(ENVIRON["SHOWN"], ENVIRON["ANSWER"]); print }'
    }
fi

# A private home for the programs, through the password database.
home="$work/home"
mkdir -p "$home/.quillane/vendorprofiles"
printf 'tessauser:x:%s:%s:Tessa:%s:/bin/sh\n' "$(id -u)" "$(id -g)" "$home" > "$NSS_WRAPPER_PASSWD"
printf 'tessagroup:x:%s:\n' "$(id -g)" > "$NSS_WRAPPER_GROUP"

# Connect script, dry run.
example "$src/docs/connect-script.md" connect-script-dry-run > "$work/expected"
env -i PATH="$PATH" VPNGATEWAY=192.0.2.10 INTERNAL_IP4_ADDRESS=10.8.0.5 route_netmask_1=255.255.255.0 \
    foreign_option_1="dhcp-option DNS 10.8.0.1 192.168.1.1" reason=connect domain_names="alpha beta gamma" \
    TESSA_IFACE=eth0 TESSA_RESOLV_CONF=/etc/resolv.conf sh "$src/examples/connect-script.sh" > "$work/actual"
compare "connect script dry run" "$work/expected" "$work/actual"

# Values from the gateway that are not what they should be stop the script before any command.
for bad in 'INTERNAL_IP4_ADDRESS=10.8.0.09' 'INTERNAL_IP4_ADDRESS=10.8.0.5;reboot' 'route_netmask_1=255.0.255.0' \
           'foreign_option_1=dhcp-option DNS' 'foreign_option_1=dhcp-option DNS 10.8.0.1 $(reboot)' \
           'domain_names=alpha ../beta' 'reason=disconnect'; do
    if env -i PATH="$PATH" VPNGATEWAY=192.0.2.10 INTERNAL_IP4_ADDRESS=10.8.0.5 route_netmask_1=255.255.255.0 \
           foreign_option_1="dhcp-option DNS 10.8.0.1" reason=connect domain_names=alpha TESSA_IFACE=eth0 \
           "$bad" sh "$src/examples/connect-script.sh" > "$work/bad.out" 2>&1 ||
       grep -q 'would run' "$work/bad.out"; then
        fail "connect script accepted $bad:"
        cat "$work/bad.out"
        refusals_failed=1
    fi
done
if [ -z "${refusals_failed:-}" ]; then pass "connect script refusals"; fi

# The profile example: written by tessa-profile, user name stored afterwards.
example "$src/docs/vendor-profile.md" profile-example | for_this_build > "$work/expected"
printf 'grouppw\n' | "$build/tools/tessa_profile/tessa-profile" create office --group office \
    --gateway 192.0.2.10 --password-stdin > /dev/null
"$build/tools/tessa_profile/tessa-profile" set-user office alice > /dev/null
compare "vendor profile example" "$work/expected" "$home/.quillane/vendorprofiles/office"

# The scripted input example gives the documented credentials.
example "$src/docs/command-line.md" scripted-input > "$work/input"
"$build/host/cli/quillane-cli" --auth 2 --gateway 192.0.2.10 --steps init,creds < "$work/input" > "$work/cli.out"
for want in 'group name +office' "group password +$build_answer" 'user name +alice' \
            'user password +\*+ \(11 characters'; do
    if ! grep -Eq "$want" "$work/cli.out"; then
        fail "scripted input example: no line matching '$want' in:"
        cat "$work/cli.out"
        scripted_failed=1
    fi
done
if [ -z "${scripted_failed:-}" ]; then pass "scripted input example"; fi

# ---- The deployer's pages, in a home set up as docs/deploying.md says ----
tools=$build/tools/tessa_profile
cli=$build/host/cli/quillane-cli
racoon=$build/host/racoon/tessa-racoon
home=$work/deployed
mkdir -m 700 "$home"
printf 'tessauser:x:%s:%s:Tessa:%s:/bin/sh\n' "$(id -u)" "$(id -g)" "$home" > "$NSS_WRAPPER_PASSWD"
setup=$(grep -o 'install -d -m 700 ~/.quillane[^`]*' "$src/docs/deploying.md" | head -n 1)
HOME=$home sh -c "$setup"
printf 'grouppw\n' | "$tools/tessa-profile" create office --group office --gateway 192.0.2.10 --password-stdin > /dev/null

# doctor on the home set up as the guide says, with this build's command-line plug-in standing in
# for the installed one. The sample is from an amd64 machine built with the default phrases; an
# i386 build's plug-in, or a build of other phrases, says so.
example "$src/docs/tessa-profile.md" doctor-clean > "$work/expected"
{
    echo '$ tessa-profile doctor'
    (cd "$home" && HOME=$home "$tools/tessa-profile" doctor --plugin-dir "$build/cli" 2>&1) |
        sed -e "s|$home|/home/alice|g" -e "s|$build/cli|/usr/lib/quillane/plugins|g" -e 's/tessauser/alice/g' \
            -e 's/ELF 32-bit i386/ELF 64-bit x86-64/' -e 's/fits 32-bit x86 hosts/fits 64-bit x86 hosts/' \
            -e 's/(fingerprint [0-9a-f]*)/(fingerprint 9306877936ed4e43)/'
} > "$work/actual"
compare "doctor on a clean set-up" "$work/expected" "$work/actual"

# A block of "$ command" lines, each followed by its output: every command runs in the home (shown
# as /home/alice), with build/native standing for this build.
session() {  # DOC NAME
    example "$1" "$2" | for_this_build > "$work/session.expected"
    : > "$work/session.actual"
    grep '^\$ ' "$work/session.expected" | while IFS= read -r line; do
        printf '%s\n' "$line" >> "$work/session.actual"
        command=$(printf '%s\n' "${line#\$ }" | sed "s|build/native|$build|g")
        (cd "$home" && HOME=$home PATH="$tools:$PATH" sh -c "$command" < /dev/null 2>&1) |
            sed "s|$home|/home/alice|g" >> "$work/session.actual"
    done
    compare "${1##*/} $2" "$work/session.expected" "$work/session.actual"
}

session "$src/docs/codec-settings.md" phrase-cache
session "$src/docs/codec-settings.md" phrase-known-answer
session "$src/docs/codec-settings.md" phrase-fingerprint

# Written by a build whose phrases were OTHERKEYPHRA and OTHERIVPHRAS, group password grouppw.
printf '%s\n' '<?xml version="1.0"?>' '<vendor vendorname="nortel">' '  <groupname>office</groupname>' \
    '  <gatewayip>192.0.2.10</gatewayip>' \
    "  <grouppasswd>$("$phrases" encode grouppw OTHERKEYPHRA OTHERIVPHRAS)</grouppasswd>" '</vendor>' \
    > "$home/.quillane/vendorprofiles/site"
chmod 600 "$home/.quillane/vendorprofiles/site"
session "$src/docs/codec-settings.md" other-phrases-check
rm "$home/.quillane/vendorprofiles/site"

# The stand-in host checking a profile only reads it: no racoon.conf, the profile unchanged.
example "$src/docs/deploying.md" profile-dry-run | sed -e "s|build/native/|$build/|g" \
    -e "s|/usr/lib/quillane/plugins/|$build/cli/|g" > "$work/dry-run.sh"
cp "$home/.quillane/vendorprofiles/office" "$work/office.before"
if ! printf '\nuserpw\n' | sh "$work/dry-run.sh" > "$work/dry-run.out" 2>&1 ||
   ! grep -Eq 'group name +office' "$work/dry-run.out" || [ -e "$home/.quillane/racoon.conf" ] ||
   ! cmp -s "$work/office.before" "$home/.quillane/vendorprofiles/office"; then
    fail "the profile dry run of docs/deploying.md did more than read the profile:"
    cat "$work/dry-run.out"
else
    pass "profile dry run"
fi

# One connection through the daemon stand-in: the verbose lines, and the modes that the connect
# script sees while the exchange runs.
"$racoon" --socket "$work/admin.sock" > "$work/racoon.out" 2>&1 &
racoon_pid=$!
trap 'kill $racoon_pid 2>/dev/null || true; rm -rf "$work"' EXIT
tries=0
until grep -q 'listening on' "$work/racoon.out" 2>/dev/null || [ $tries -gt 100 ]; do
    tries=$((tries + 1))
    sleep 0.1
done
script="echo '(output of the connect script)'; cd $home/.quillane && LC_ALL=C stat -c '%A %n' . * vendorprofiles/* > $work/modes"
"$cli" --auth 1 --gateway 192.0.2.1 --source 192.0.2.10 --admin-socket "$work/admin.sock" --verbose \
    --steps init,conf,event --script "$script" > "$work/connection.out" 2>&1 || true
kill $racoon_pid 2>/dev/null || true
example "$src/docs/troubleshooting.md" verbose-exchange > "$work/expected"
# The stand-in host's own lines go; the plug-in's stay.
grep -v -e '^quillane-cli:' -e '^\[' -e '^assigned:' -e '^$' "$work/connection.out" > "$work/actual" || true
compare "verbose output" "$work/expected" "$work/actual"
example "$src/docs/files.md" quillane-modes > "$work/expected"
touch "$work/modes"
compare "modes of a user's files" "$work/expected" "$work/modes"

# Removing a cmake --install with the commands of docs/deploying.md leaves none of our files.
# The manifest of a real install from this build directory is kept and put back.
manifest=$build/install_manifest.txt
[ ! -e "$manifest" ] || cp -p "$manifest" "$work/manifest.saved"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix/usr" > /dev/null
# The installed documents' links work where cmake --install put them.
if sh "$src/tests/docs/check_links.sh" --installed "$prefix/usr/share/doc/tessa" > "$work/links.out"; then
    pass "links of the installed documents"
else
    fail "links of the documents that cmake --install put in place:"
    cat "$work/links.out"
fi
example "$src/docs/deploying.md" uninstall-manifest | sed -e "s|build/native/|$build/|g" \
    -e "s| /usr/| $prefix/usr/|g" > "$work/uninstall.sh"
sh "$work/uninstall.sh"
if [ -e "$work/manifest.saved" ]; then mv "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
# Only the system's own directories may stay.
left=$(cd "$prefix" && { find . ! -type d; find . -type d | grep -vxE '\.|\./usr(/bin|/lib|/share(/doc|/man(/man1)?)?)?'; } || true)
if [ -n "$left" ]; then
    fail "removing the install as docs/deploying.md says leaves:"
    printf '%s\n' "$left"
else
    pass "removing a cmake --install"
fi

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
