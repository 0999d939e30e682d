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

for preset in "${presets[@]}"; do
    echo "=== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
