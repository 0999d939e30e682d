#!/usr/bin/env bash
# Formatting and static analysis: scripts/check.sh [--fix]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

mapfile -t sources < <(git ls-files -co --exclude-standard -- '*.c' '*.h' '*.cpp' | grep -v '^build/')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${sources[@]}"
else
    clang-format --dry-run --Werror "${sources[@]}"
fi

# clang-tidy reads the native build's compile commands; generated headers must exist, so build first.
cmake --preset linux >/dev/null
cmake --build --preset linux -j "${ZORVA_JOBS:-$(nproc)}" >/dev/null
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep -E '^src/.*\.cpp$' || true)
[ ${#units[@]} -eq 0 ] || run-clang-tidy -quiet -p build/linux -j "${ZORVA_JOBS:-$(nproc)}" "${units[@]/#/$root/}" \
    >build/clang-tidy.log 2>&1 || { grep -E 'warning:|error:' build/clang-tidy.log | head -50; exit 1; }
echo "format and clang-tidy: clean"
