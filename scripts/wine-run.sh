#!/usr/bin/env bash
# Runs a Windows program of this checkout under Wine, in a prefix kept under build/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=-all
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
exec wine "$@"
