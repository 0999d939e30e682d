#!/usr/bin/env bash
# The main job end to end: builds the library, the simulator and the gaze example, serves a simulated tracker and
# prints a few seconds of gaze from it. Fails unless gaze arrived.
#   scripts/demo.sh           native, with libzorva.so
#   scripts/demo.sh windows   zorva.dll and the example's .exe under Wine
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
preset=${1:-linux}
case "$preset" in
    linux | windows) ;;
    *) echo "usage: scripts/demo.sh [windows]" >&2; exit 2 ;;
esac
seconds=5

# Set when this script runs again inside its own network namespace, with everything built.
if [ -z "${ZORVA_DEMO_BUILT:-}" ]; then
    "$root/scripts/setup.sh"
    if [ "$preset" = windows ]; then
        # MinGW must not see the host's include folder, only FlatBuffers' headers.
        mkdir -p build/mingw-include
        ln -sfn /usr/include/flatbuffers build/mingw-include/flatbuffers
    fi
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "${ZORVA_JOBS:-$(nproc)}" --target zorva zorva_simulator zorva_example_gaze
    # The simulated tracker takes a fixed port and the services endpoint a well-known pipe name. Natively both
    # can live in a network namespace of their own, where nothing else on this machine can hold them; Wine's
    # sockets belong to its server, which lives outside, so the Windows demo runs as it is.
    if [ "$preset" = linux ] && unshare -rn true 2>/dev/null; then
        ZORVA_DEMO_BUILT=1 exec unshare -rn sh -c 'ip link set lo up && exec "$@"' sh "$root/scripts/demo.sh" "$@"
    fi
fi

bin=build/$preset/bin
run=()
suffix=
if [ "$preset" = windows ]; then
    run=("$root/scripts/wine-run.sh")
    suffix=.exe
fi
work=$(mktemp -d)
simulator_pid=

# The shell's own record of its job, not the process table: once the shell has reaped the simulator its id may
# belong to someone else, and no signal may go there.
simulator_running() {
    [ -n "$simulator_pid" ] && jobs -rp | grep -qx "$simulator_pid"
}

# Ends the simulator this script started, and only that one: politely first, then for good.
stop_simulator() {
    simulator_running || return 0
    kill "$simulator_pid" 2>/dev/null || true
    for _ in $(seq 50); do
        simulator_running || break
        sleep 0.1
    done
    if simulator_running; then kill -KILL "$simulator_pid" 2>/dev/null || true; fi
    wait "$simulator_pid" 2>/dev/null || true
}
trap 'stop_simulator; rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Should this script itself be killed, the simulator still stops on its own.
"${run[@]}" "$bin/zorva_simulator$suffix" --seconds $((seconds + 120)) >"$work/simulator.log" 2>&1 &
simulator_pid=$!
# A fresh Wine prefix takes a while to boot before the simulator even starts.
for _ in $(seq 600); do
    grep -q '^listening on' "$work/simulator.log" && break
    if ! simulator_running; then
        echo "demo: the simulator did not start:" >&2
        cat "$work/simulator.log" >&2
        exit 1
    fi
    sleep 0.2
done
if ! grep -q '^listening on' "$work/simulator.log"; then
    echo "demo: the simulator did not start within two minutes" >&2
    exit 1
fi
echo "simulator: $(tr -d '\r' <"$work/simulator.log")"

# Without a URL the example takes the first device that discovery lists: the simulated tracker.
status=0
timeout --foreground $((seconds + 60)) "${run[@]}" "$bin/zorva_example_gaze$suffix" "$seconds" |
    tee "$work/gaze.log" || status=$?
# Ctrl-C reaches the example first; the shell, seeing it exit rather than die of the signal, would go on.
[ "$status" -lt 128 ] || exit "$status"
samples=$(grep -cE '^-?[0-9]+ us: -?[0-9.]+, -?[0-9.]+' "$work/gaze.log" || true)
if [ "$status" -ne 0 ] || [ "$samples" -eq 0 ]; then
    echo "demo: failed: the example exited with $status after $samples gaze samples" >&2
    exit 1
fi
echo "demo: $samples gaze samples in $seconds s"
