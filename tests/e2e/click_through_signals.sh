#!/bin/sh
# host/gui/click-through.sh (what scripts/gui runs) stopped by Ctrl-C, TERM or HUP while the window
# waits for clicks: the GUI host and the daemon stand-in end and no temporary file is left.
# Usage: click_through_signals.sh SOURCE_DIR BUILD_DIR   (under xvfb-run)
set -eu
src=$1
build=$2
work=$(mktemp -d)
script_pid=""
group=""
cleanup() {
    [ -z "$group" ] || kill -KILL "-$group" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Processes whose command line names the folder (written "[/]" so that grep does not find itself).
processes_in() {
    grep -l "$1[/]" /proc/[0-9]*/cmdline 2>/dev/null | sed 's|^/proc/\([0-9]*\)/cmdline$|\1|' || true
}

wait_until() { # tries command...
    tries=$1
    shift
    while ! "$@"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.1
    done
}

command_lines() { for p in "$@"; do { tr '\0' ' ' <"/proc/$p/cmdline"; } 2>/dev/null; echo; done; }
# shellcheck disable=SC2046
gui_is_up() { command_lines $(processes_in "$tmp") | grep -q tessa-gui-host; }
has_ended() { ! kill -0 "$script_pid" 2>/dev/null; }
# What a failing script left running goes with its process group.
end_row() { kill -KILL "-$group" 2>/dev/null || true; group=""; }

# How the signal arrives: Ctrl-C reaches the whole process group; TERM and HUP only the script.
for row in "INT group" "TERM script" "HUP script"; do
    # shellcheck disable=SC2086
    set -- $row
    sig=$1 target=$2
    tmp="$work/$sig"
    mkdir "$tmp"
    # Its own process group (setsid), as a terminal's foreground job has, and Ctrl-C not ignored as
    # it is for a job this shell starts in the background.
    TMPDIR=$tmp setsid env --default-signal=INT sh "$src/host/gui/click-through.sh" "$build" >"$tmp.out" 2>&1 &
    script_pid=$!
    group=$script_pid
    if ! wait_until 300 gui_is_up; then
        fail "$sig: the GUI host did not start"
        cat "$tmp.out"
        end_row
        continue
    fi
    if [ "$target" = group ]; then kill "-$sig" "-$script_pid"; else kill "-$sig" "$script_pid"; fi
    if ! wait_until 300 has_ended; then
        fail "$sig: the script did not end"
        end_row
        continue
    fi
    script_pid=""
    left=$(processes_in "$tmp")
    # shellcheck disable=SC2086
    [ -z "$left" ] || fail "$sig: still running: $(command_lines $left)"
    [ -z "$(ls -A "$tmp")" ] || fail "$sig: left behind: $(ls -A "$tmp")"
    end_row
    if [ -z "$left" ] && [ -z "$(ls -A "$tmp")" ]; then
        echo "ok: $sig to the $target"
        passed=$((passed + 1))
    fi
done
echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
