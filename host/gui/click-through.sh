#!/bin/sh
# The stand-in host GUI with the graphical plug-in and the daemon stand-in, to click through by
# hand, in a temporary home that nss_wrapper gives the current user (the real home is never
# touched). Ctrl-C, TERM or HUP stop both programs and remove the temporary files.
# Usage: host/gui/click-through.sh BUILD_DIR [--profile-dialog]   (needs a display)
set -eu
build=$(cd "${1:?usage: click-through.sh BUILD_DIR [--profile-dialog]}" && pwd)
shift
host=$build/host/gui/tessa-gui-host
plugin=$build/gui/libtessapane.so
racoon=$build/host/racoon/tessa-racoon
for prog in "$host" "$plugin" "$racoon"; do
    [ -e "$prog" ] || { echo "click-through: $prog is not built" >&2; exit 1; }
done

# Short: the admin socket path must fit a Unix socket address.
work=$(mktemp -d "${TMPDIR:-/tmp}/tessa-gui.XXXXXX")
daemon_pid=""
gui_pid=""
stop() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
cleanup() {
    stop "$gui_pid"
    stop "$daemon_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

mkdir -p "$work/home/.quillane/vendorprofiles"
printf 'tessauser:x:%s:%s:demo:%s:/bin/sh\n' "$(id -u)" "$(id -g)" "$work/home" >"$work/passwd"
printf 'tessagroup:x:%s:\n' "$(id -g)" >"$work/group"
export LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_PASSWD="$work/passwd" NSS_WRAPPER_GROUP="$work/group"
"$racoon" --socket "$work/admin.sock" --log "$work/racoon.log" >/dev/null 2>&1 &
daemon_pid=$!
profile=$work/home/.quillane/vendorprofiles/office
echo "profile: $profile; daemon log: $work/racoon.log"
# In the background, so that a signal to this script is handled at once, not when the window closes.
"$host" --plugin "$plugin" --interactive --profile "$profile" --racoon-socket "$work/admin.sock" \
    --racoon-conf "$work/racoon.conf" "$@" &
gui_pid=$!
status=0
wait "$gui_pid" || status=$?
gui_pid=""
echo "racoon.conf written by the plug-in:"
cat "$work/racoon.conf" 2>/dev/null || echo "(none)"
exit $status
