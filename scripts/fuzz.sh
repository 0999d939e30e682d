#!/usr/bin/env bash
# Builds the fuzzers, replays every saved corpus, then fuzzes each target for a while:
#   scripts/fuzz.sh [seconds per target, default 30] [target...]
# New findings land in build/fuzz/findings/; a case worth keeping goes into fuzz/<folder>/corpus/<target>/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-30}
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${ZORVA_JOBS:-$(nproc)}" >build/fuzz-build.log 2>&1 || { tail -40 build/fuzz-build.log; exit 1; }
mapfile -t targets < <([ $# -gt 0 ] && printf '%s\n' "$@" || find build/fuzz/bin -maxdepth 1 -type f -executable -printf '%f\n' | sort)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets"; exit 0; }
mkdir -p build/fuzz/findings
for target in "${targets[@]}"; do
    corpus=$(find fuzz -type d -path "*/corpus/$target" | head -1)
    work=build/fuzz/corpus/$target
    mkdir -p "$work"
    [ -z "$corpus" ] || cp -n "$corpus"/* "$work"/ 2>/dev/null || true
    echo "=== $target: replaying ${corpus:-nothing}, then fuzzing ${seconds}s"
    [ -z "$corpus" ] || build/fuzz/bin/"$target" -runs=0 "$corpus" 2>&1 | tail -1
    build/fuzz/bin/"$target" -max_total_time="$seconds" -artifact_prefix=build/fuzz/findings/"$target"- \
        -print_final_stats=0 "$work" 2>&1 | tail -1
done
