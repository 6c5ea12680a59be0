# Sourced first by each documentation check: a work directory removed on exit, the counts, and
# the line a check reports.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

fail() {  # WHAT
    echo "FAIL: $1"
    failures=$((failures + 1))
}

pass() {  # WHAT
    echo "ok: $1"
    passed=$((passed + 1))
}
