#!/bin/sh
# docs/messages.md lists every admin message of the table, and no other: its rows of code, name
# and the plug-ins that read the reply are compared with what the daemon stand-in prints from the
# table.
# Usage: check_admin_messages.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$2
. "$src/tests/docs/check_common.sh"
. "$src/tests/docs/checked_blocks.sh"

# Rows "| `0x0306` | `ADMIN_REPLACE_SAINFO` | both plug-ins | ..." as
# "0x0306 ADMIN_REPLACE_SAINFO both plug-ins".
sed -n 's/^| `\(0x[0-9A-F]\{4\}\)` | `\([A-Z_]*\)` | \([^|]*[^ |]\) |.*/\1 \2 \3/p' "$src/docs/messages.md" |
    sort > "$work/expected"
"$build/host/racoon/tessa-racoon" --list-messages | sort > "$work/actual"
compare "admin messages in docs/messages.md" "$work/expected" "$work/actual"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
