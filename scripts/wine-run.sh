#!/usr/bin/env bash
# Runs a Windows program of this checkout under Wine, in a prefix kept under build/. CTest runs every Windows test
# (and its listing of tests) through this script, and the demo its programs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
# Wine's own error lines are kept and shown only when the program fails; every other channel is quiet.
export WINEDEBUG=-all,err+all
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d'
mkdir -p "$WINEPREFIX"
# Wine's server and services outlive this program by a minute and inherit every descriptor it holds; a lock the
# caller took with flock(1), whose descriptor its command inherits, would stay taken that long. A Windows program
# has no use for the caller's other descriptors, so none goes past the standard three.
for fd in "/proc/$$/fd/"*; do
    fd=${fd##*/}
    [ "$fd" -le 2 ] || exec {fd}>&-
done
# The first program after the server starts would hand its standard streams to Wine's own services, which
# then hold a test runner's pipes open; boot the prefix detached first. "wineserver -p" answers 0 only when
# it started a new server, which stays a minute after its last program so that a test run never races its
# shutdown.
(
    flock 9
    # Neither Wine's server nor its services may inherit the lock's descriptor, or they would hold the lock.
    if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
        wine wineboot </dev/null >/dev/null 2>&1 9>&- || true
    fi
) 9>"$WINEPREFIX.lock"

# Wine hands the standard error of the first program that needs the desktop (a display query, a window) to the
# desktop process it starts for it, explorer.exe /desktop, which stays until a second or so after the last Wine
# program has ended: during a test run, until the run ends. A runner waiting for that stream's end would wait as
# long. So the program writes its errors into a file of ours, and this script passes them on once the program has
# ended; what the desktop keeps is the file, not the runner's pipe. The same file holds what Wine itself says when
# it cannot start a program, which is all there is when a program fails before its first line.
errors=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
status=0
pass_errors_on() {
    if [ "$status" -ne 0 ]; then
        echo "wine-run: $1 ended with status $status; its standard error, with what Wine said, follows:" >&2
        cat "$errors" >&2
    else
        grep -Ev '^[0-9a-f]{4}:err:' "$errors" >&2 || true
    fi
    rm -f "$errors"
}
trap 'pass_errors_on "$1"' EXIT
# This Wine has no preloader to keep its fixed addresses free before anything else is mapped, and the kernel puts
# the heap of its loader anywhere in a gigabyte above it, the address of the system's shared data page among the
# rest: now and then a program then fails to start ("failed to map the shared user data"). Without address
# randomisation the heap starts right after the loader, far below that page.
setarch "$(uname -m)" -R wine "$@" 2>"$errors" || status=$?
exit "$status"
