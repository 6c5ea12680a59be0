#!/bin/sh
# scripts/setup on a kernel that runs no i386 programs, against the stand-in package manager: in a
# private user and mount namespace with a binfmt_misc instance of its own (kernels since 6.7), an
# entry whose interpreter is no program makes i386 programs fail to start with "Exec format
# error", as without IA-32 emulation. Set-up then installs qemu-user-static and registers the
# emulator (a stand-in here, which ends every i386 program with set-up's expected status), with one
# line saying so. The machine's own binfmt_misc is never touched. Exit status 77 (skipped) where
# such a namespace cannot be made.
# Usage: setup_emulator.sh SOURCE_DIR
set -eu
src=$1
skip() { echo "skipped: $*"; exit 77; }
. "$(dirname "$0")/setup_stand_ins.sh"
printf 'cmake\n' >"$work/lists/demo.list"
: >"$work/lists/test.list"

# The stand-in emulator: set-up's probe is an i386 program that exits with 42 when it runs.
printf '#!/bin/sh\nexit 42\n' >"$work/emulator"
printf 'not a program\n' >"$work/no-ia32"
chmod +x "$work/emulator" "$work/no-ia32"
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
binfmt=/proc/sys/fs/binfmt_misc

# no-i386 COMMAND...: the command where i386 programs do not start; afterwards the namespace's
# qemu-i386 entry, if any, is kept in $work/entry.
cat >"$work/no-i386" <<SCRIPT
#!/bin/sh
set -e
mount -t binfmt_misc binfmt_misc $binfmt
printf '%s\n' ':no-ia32:M::$magic:$mask:$work/no-ia32:' >$binfmt/register
status=0
"\$@" || status=\$?
rm -f "$work/entry"
[ ! -e $binfmt/qemu-i386 ] || cp $binfmt/qemu-i386 "$work/entry"
exit \$status
SCRIPT
chmod +x "$work/no-i386"
in_namespace="unshare -U -r -m --propagation private"
$in_namespace "$work/no-i386" true 2>/dev/null || skip "no private binfmt_misc instance here (kernel 6.7 or later, user namespaces)"
setup_runner="$in_namespace env TESSA_I386_EMULATOR=$work/emulator $work/no-i386"

expect_entry() { # name
    if grep -qx enabled "$work/entry" 2>/dev/null && grep -qx "interpreter $work/emulator" "$work/entry" &&
       grep -qx 'flags: F' "$work/entry" && grep -qx 'magic 7f454c4601010100000000000000000002000300' "$work/entry" &&
       grep -qx 'mask fffffffffffefe00fffffffffffffffffeffffff' "$work/entry"; then
        echo "ok: $1: the entry for i386 programs"
        passed=$((passed + 1))
    else
        echo "FAIL: $1: the entry for i386 programs is:"
        cat "$work/entry" 2>/dev/null || echo "(none)"
        failures=$((failures + 1))
    fi
}
registered="setup: this kernel runs no i386 programs: binfmt_misc now hands them to qemu-i386-static (docs/building.md: the emulator)"

cat >"$work/want.out" <<OUT
setup: updating the package lists
setup: installing 1 packages for test: qemu-user-static
$registered
OUT
cat >"$work/want.calls" <<OUT
$apt update
$apt install -y --no-install-recommends qemu-user-static
OUT
check "test: the emulator installed and registered" test 0 installed=cmake
expect_entry "test"

echo "$registered" >"$work/want.out"
check "coverage: the emulator there already: registered, nothing installed" coverage 0 "installed=cmake
qemu-user-static"
expect_entry "coverage"

cat >"$work/want.out" <<OUT
setup: updating the package lists
setup: installing 2 packages for test: cmake qemu-user-static
$registered
OUT
cat >"$work/want.calls" <<OUT
$apt update
$apt install -y --no-install-recommends cmake qemu-user-static
OUT
check "the profile's packages and the emulator in one step" test 0
expect_entry "with the profile's packages"

: >"$work/want.out"
check "demo: no i386 build, no emulator" demo 0 installed=cmake

cat >"$work/want.out" <<OUT
setup: this kernel runs no i386 programs; root has binfmt_misc hand them to qemu-i386-static: run this command as root, or scripts/setup test (on a desktop: sudo)
OUT
check "not root: says what root would do" test 1 uid=1000 "installed=cmake
qemu-user-static"

# An emulator that does not run them either: set-up fails and says so.
printf '#!/bin/sh\nexit 1\n' >"$work/emulator"
cat >"$work/want.out" <<OUT
$registered
setup: i386 programs still do not start under $work/emulator
OUT
check "an emulator that does not run them: a failure" test 1 "installed=cmake
qemu-user-static"

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
