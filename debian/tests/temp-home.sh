# Sourced by the tests: a temporary home for the programs under test. The plug-ins and
# tessa-profile find the home in the password database, never in $HOME, so it comes through
# nss_wrapper: in_home COMMAND... runs a command with a passwd file naming that home.
work=${AUTOPKGTEST_TMP:?run by autopkgtest, or set AUTOPKGTEST_TMP to an empty directory}
home="$work/home"
mkdir -p "$home/.quillane/vendorprofiles"
printf 'tessauser:x:%s:%s:Tessa:%s:/bin/sh\n' "$(id -u)" "$(id -g)" "$home" >"$work/passwd"
printf 'tessagroup:x:%s:\n' "$(id -g)" >"$work/group"

in_home() {
    LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_PASSWD="$work/passwd" NSS_WRAPPER_GROUP="$work/group" "$@"
}

failures=0
pass() { echo "ok: $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

# expect_same WHAT EXPECTED ACTUAL: compares two files, showing the difference.
expect_same() {
    if cmp -s "$2" "$3"; then pass "$1"; else fail "$1"; diff -u "$2" "$3" || true; fi
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failed"
        exit 1
    fi
    echo "all passed"
}
