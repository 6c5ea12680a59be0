#!/bin/sh
# The stand-in host GUI in a scripted run never waits for a click: the plug-in's modal message
# dialogs are printed and closed, and the run goes on to its end.
# Usage: gui_host_no_click.sh HOST PLUGIN   (under xvfb-run, with nss_wrapper preloaded)
set -eu
host=$1 plugin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

mkdir -p "$work/home/.quillane/vendorprofiles"
printf 'tessauser:x:%s:%s:test:%s:/bin/sh\n' "$(id -u)" "$(id -g)" "$work/home" >"$NSS_WRAPPER_PASSWD"
printf 'tessagroup:x:%s:\n' "$(id -g)" >"$NSS_WRAPPER_GROUP"
profiles="$work/home/.quillane/vendorprofiles"
printf '<?xml version="1.0"?>\n<notaprofile/>\n' >"$profiles/other"

# name | host arguments | the dialog's text
while IFS='|' read -r name args text; do
    status=0
    # shellcheck disable=SC2086  # the arguments hold no blanks
    timeout 60 "$host" --plugin "$plugin" $args >"$work/out" 2>&1 || status=$?
    problem=""
    if [ $status -eq 124 ]; then
        problem="still waiting after 60 s"
    elif ! grep -Fqx "host: dialog \"$text\" closed, as a scripted run waits for no click" "$work/out"; then
        problem="the dialog \"$text\" was not reported"
    elif ! grep -Fqx 'host: unloaded, host frame restored' "$work/out"; then
        problem="the run did not reach its end"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL: $name: $problem (exit status $status):"
        sed 's/^/    /' "$work/out"
        failures=$((failures + 1))
    else
        echo "ok: $name"
        passed=$((passed + 1))
    fi
done <<ROWS
main window, no profile file|--profile $profiles/missing|Could not XML parse the profile
profile dialog, no profile file|--profile-dialog --profile $profiles/missing|Could not XML parse the profile
main window, not a vendor profile|--profile $profiles/other|Bad Profile!
ROWS
echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
