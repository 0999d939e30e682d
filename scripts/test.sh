#!/usr/bin/env bash
# Builds and tests every preset, or those named: scripts/test.sh [linux] [windows] [asan] [tsan]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh"

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux windows asan tsan)
jobs=${ZORVA_JOBS:-$(nproc)}

# MinGW must not see the host's include folder, only FlatBuffers' headers.
mkdir -p build/mingw-include
ln -sfn /usr/include/flatbuffers build/mingw-include/flatbuffers

# Native tests run in a network namespace of their own where the system allows it, so that two checkouts testing
# at once never meet on a pipe name or a loopback port. Wine's sockets live in its server's namespace, so the
# Windows tests run as they are.
isolated() {
    if unshare -rn true 2>/dev/null; then
        unshare -rn sh -c 'ip link set lo up && exec "$@"' sh "$@"
    else
        "$@"
    fi
}

for preset in "${presets[@]}"; do
    echo "=== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    if [ "$preset" = windows ]; then
        # Every Wine program is a client of one Wine server; more than a few starting at once makes it slow to
        # answer, so the Windows tests run at most eight at a time.
        ctest --preset "$preset" -j "$((jobs < 8 ? jobs : 8))" --output-on-failure
    else
        isolated ctest --preset "$preset" -j "$jobs" --output-on-failure
    fi
done
