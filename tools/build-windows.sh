#!/usr/bin/env bash
# Configures (first time, or when the cache lost its toolchain) and builds the 64-bit Windows
# cross build of the whole tree: Fenmo.vst3 for x86_64-win, the host-level and engine tests and
# the tools as Windows executables. The target libraries are built once into the build folder.
#
#   tools/build-windows.sh [build-dir [target...]]   (default: build-windows in the source tree,
#                                                    every target)
#
# Environment: FENMO_JOBS (parallel jobs, default 4).
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$source_dir/build-windows}
targets=("${@:2}")
jobs=${FENMO_JOBS:-4}
# Whatever the build runs under Wine uses the build folder's prefix, as the tests do, never
# Wine's default one in HOME.
mkdir -p "$build_dir"
export WINEPREFIX=${WINEPREFIX:-$(cd "$build_dir" && pwd)/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}

if [[ ! -f $build_dir/CMakeCache.txt ]] || ! grep -q '^CMAKE_TOOLCHAIN_FILE' "$build_dir/CMakeCache.txt" \
    || grep -q '^FENMO_DSP_ONLY:BOOL=ON' "$build_dir/CMakeCache.txt"; then
    rm -f "$build_dir/CMakeCache.txt"
    cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" > /dev/null
fi
if [[ ${#targets[@]} -gt 0 ]]; then
    cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
else
    cmake --build "$build_dir" -j "$jobs"
fi
