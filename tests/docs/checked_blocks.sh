# Shared by the documentation checks (sourced): the checked blocks of a document and their
# comparison with a real run. Sourced after check_common.sh, whose pass and fail it reports with.

# The fenced block after the "<!-- checked: NAME -->" marker in DOC.
example() {  # DOC NAME
    awk -v name="$2" '
        $0 == "<!-- checked: " name " -->" { armed = 1; next }
        armed && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$1"
}

# An empty expected text means a missing or empty block, which never passes.
compare() {  # WHAT EXPECTED ACTUAL
    if [ -s "$2" ] && cmp -s "$2" "$3"; then
        pass "$1"
    else
        fail "$1 differs from the documentation:"
        diff -u "$2" "$3" || true
    fi
}
