#!/usr/bin/env bash
# Installs a preset's build into an empty prefix and builds the examples against that copy alone, as another
# project would (examples/consumer): scripts/install-check.sh [linux] [windows]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh"

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux windows)
jobs=${ZORVA_JOBS:-$(nproc)}
# A service that is not there: the examples fail at once, after the library has answered them.
absent_url=zorva-clp://zorva-install-check-absent

fail() {
    echo "install-check ($preset): $*" >&2
    exit 1
}

for preset in "${presets[@]}"; do
    echo "=== $preset"
    case "$preset" in
        linux)
            # The versioned names behind it are checked by the loader, below.
            library_files=(lib/libzorva.so)
            consumer_options=(-DCMAKE_C_COMPILER=gcc -DCMAKE_PREFIX_PATH="$root/build/$preset/install-check/prefix")
            run=()
            suffix=
            ;;
        windows)
            # MinGW must not see the host's include folder, only FlatBuffers' headers.
            mkdir -p build/mingw-include
            ln -sfn /usr/include/flatbuffers build/mingw-include/flatbuffers
            library_files=(bin/zorva.dll lib/zorva.dll.a)
            # The toolchain looks for packages only below MinGW's own root, so the package is named directly.
            consumer_options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
                              -Dzorva_DIR="$root/build/$preset/install-check/prefix/lib/cmake/zorva")
            run=("$root/scripts/wine-run.sh")
            suffix=.exe
            ;;
        *) echo "usage: scripts/install-check.sh [linux] [windows]" >&2; exit 2 ;;
    esac
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" --target zorva
    out=build/$preset/install-check
    prefix=$root/$out/prefix
    rm -rf "$out"
    cmake --install "build/$preset" --prefix "$prefix" >/dev/null

    for file in "${library_files[@]}" lib/cmake/zorva/zorvaConfig.cmake lib/cmake/zorva/zorvaConfigVersion.cmake; do
        [ -e "$prefix/$file" ] || fail "$file was not installed"
    done
    # Every public header, and nothing else.
    diff <(cd include && find zorva -type f | sort) <(cd "$prefix/include" && find zorva -type f | sort) ||
        fail "the installed headers differ from include/zorva"

    cmake -S examples/consumer -B "$out/consumer" -G Ninja "${consumer_options[@]}" >"$out/consumer.log" 2>&1 ||
        { cat "$out/consumer.log"; fail "the consumer project did not configure"; }
    cmake --build "$out/consumer" >>"$out/consumer.log" 2>&1 ||
        { cat "$out/consumer.log"; fail "the examples did not build against the installed copy"; }

    gaze=$out/consumer/gaze$suffix
    if [ "$preset" = windows ]; then
        # Read the whole listing first: grep -q would stop at its match, and objdump's write to the closed pipe would
        # fail the pipeline whenever the listing outgrows the pipe's buffer.
        imports=$(x86_64-w64-mingw32-objdump -p "$gaze")
        grep -q 'DLL Name: zorva.dll' <<<"$imports" || fail "gaze.exe does not import zorva.dll"
        cmp -s "$prefix/bin/zorva.dll" "$out/consumer/zorva.dll" || fail "the installed DLL was not placed beside gaze.exe"
    else
        resolved=$(ldd "$gaze" | sed -nE 's/^\s*libzorva\.so\S* => (\S+) .*/\1/p')
        [ "$(realpath "$resolved")" = "$(realpath "$prefix/lib/libzorva.so")" ] ||
            fail "gaze loads libzorva from '${resolved:-nowhere}', not from the installed copy"
    fi

    # The program runs, and the library it loaded answers: the example reports the library's own message.
    status=0
    output=$("${run[@]}" "$gaze" 1 "$absent_url" 2>&1) || status=$?
    if [ "$status" -ne 1 ] || ! grep -qE '^zorva_device_create: .+ \(5\)' <<<"$output"; then
        printf '%s\n' "$output" >&2
        fail "gaze against an absent service gave $status, not the library's connection failure"
    fi
    echo "installed to $out/prefix; the examples build, link and run against it"
done
