#!/bin/sh
# scripts/gui without a display stops at once with its message, before any set-up or build: the
# package manager and cmake on PATH are stand-ins that note being called.
# Usage: gui_needs_display.sh SOURCE_DIR
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in cmake dpkg dpkg-query apt-get; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/called"\nexit 1\n' "$tool" "$work" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done
status=0
env -u DISPLAY PATH="$work/bin:$PATH" sh "$src/scripts/gui" >"$work/out" 2>&1 || status=$?
if [ $status -ne 1 ] || ! grep -q '^scripts/gui: no display; ' "$work/out" || [ -e "$work/called" ]; then
    echo "FAIL: scripts/gui without a display: exit status $status, output:"
    cat "$work/out"
    [ ! -e "$work/called" ] || { echo "called first:"; cat "$work/called"; }
    echo "0 passed, 1 failed"
    exit 1
fi
echo "ok: scripts/gui without a display"
echo "1 passed, 0 failed"
