#!/bin/sh
# The i386 files import only the 64-bit forms of the C library's file and time interfaces. On a
# 32-bit system the C library keeps the old forms (32-bit offsets, inode numbers and time_t) beside
# the new ones; a file built without large-file and 64-bit time support imports the old ones, and
# then readdir, stat and friends fail with EOVERFLOW on NFS, XFS and overlay homes, and time()
# fails after January 2038.
# An imported name is an old form when the C library also exports a 64-bit twin of it: NAME64,
# __NAME64, __NAME_time64, __NAME64_time64, or 64 put before one of its inner underscores, with or
# without a leading __ (readdir: readdir64; fstat and fstat64: __fstat64_time64; time: __time64;
# __open_2: __open64_2; localtime_r: __localtime64_r).
# Usage: large_file_imports.sh LIBC ELF...
set -eu
libc=$1
shift
[ -r "$libc" ] || { echo "FAIL: no C library at $libc"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Dynamic symbols without their versions, one a line, sorted.
defined() { nm -D --defined-only "$1" | awk '{ sub(/@.*/, "", $3); print $3 }' | sort -u; }
imported() { nm -D --undefined-only "$1" | awk '{ sub(/@.*/, "", $2); print $2 }' | sort -u; }

defined "$libc" >"$work/libc"
# The old form each twin replaces, as "old twin" lines, the newest twin first. (strtof64 and its kind are conversions to
# _Float64, not twins.)
awk '
    { have[$1] = 1 }
    END {
        for (name in have) {
            if (name ~ /^(strto|wcsto|strfrom)/) continue
            twins = "__" name "64_time64 __" name "_time64 __" name "64 " name "64"
            for (i = 3; i <= length(name); i++)
                if (substr(name, i, 1) == "_") {
                    inner = substr(name, 1, i - 1) "64" substr(name, i)
                    twins = twins " __" inner " " inner
                }
            n = split(twins, twin, " ")
            for (i = 1; i <= n; i++) if (twin[i] in have) { print name, twin[i]; break }
        }
    }' "$work/libc" | sort >"$work/old-forms"
# The rule must find the interfaces it exists for, or it proves nothing.
for known in readdir fstat stat lstat fstatat open openat lseek ftruncate fcntl time clock_gettime localtime_r; do
    grep -q "^$known " "$work/old-forms" || { echo "FAIL: no 64-bit twin of $known in $libc"; exit 1; }
done

failures=0
for elf; do
    [ -r "$elf" ] || { echo "FAIL: no file $elf"; failures=$((failures + 1)); continue; }
    imported "$elf" >"$work/imports"
    found=$(awk 'NR == FNR { twin[$1] = $2; next } $1 in twin { printf " %s (not %s)", $1, twin[$1] }' \
        "$work/old-forms" "$work/imports")
    if [ -n "$found" ]; then
        echo "FAIL: ${elf##*/} imports 32-bit file or time interfaces:$found"
        failures=$((failures + 1))
    else
        echo "ok: ${elf##*/}: $(wc -l <"$work/imports") imports, none a 32-bit file or time interface"
    fi
done
[ "$failures" -eq 0 ]
