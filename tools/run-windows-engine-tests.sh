#!/usr/bin/env bash
# Builds the engine tier (no JUCE) as a 64-bit Windows executable with mingw-w64 and runs its
# tests headless under Wine. Configures on first use and builds incrementally after that.
#
#   tools/run-windows-engine-tests.sh [build-dir] [gtest arguments...]
#
# build-dir defaults to ../build-win next to the source tree. Further arguments go to the test
# executable, e.g. --gtest_filter='DuckClock*'. Exits with the test executable's status (non-zero
# when a build step or any test fails). Environment: FENMO_JOBS (parallel jobs, default 6),
# FENMO_TEST_TIMEOUT (seconds for the test run, default 900), WINE (the wine loader to use).
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$source_dir/../build-win}
[[ $# -gt 0 ]] && shift
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)

jobs=${FENMO_JOBS:-6}
test_timeout=${FENMO_TEST_TIMEOUT:-900}
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake

now_ms() { date +%s%3N; }
seconds_since() { awk -v a="$1" -v b="$(now_ms)" 'BEGIN { printf "%.1f", (b - a) / 1000 }'; }

find_wine() {
    if [[ -n ${WINE:-} ]]; then
        echo "$WINE"
        return
    fi
    local candidate
    for candidate in wine64 wine /usr/lib/wine/wine64 /usr/lib/wine/wine; do
        if command -v "$candidate" > /dev/null 2>&1; then
            command -v "$candidate"
            return
        fi
    done
    echo "run-windows-engine-tests: no wine found (install wine64)" >&2
    exit 2
}

started=$(now_ms)

# --- configure (first time, or when the cache lost its toolchain) and build -------------------
if [[ ! -f $build_dir/CMakeCache.txt ]] || ! grep -q '^CMAKE_TOOLCHAIN_FILE' "$build_dir/CMakeCache.txt"; then
    cmake -S "$source_dir" -B "$build_dir" -DFENMO_DSP_ONLY=ON -DCMAKE_TOOLCHAIN_FILE="$toolchain"
fi
cmake --build "$build_dir" -j "$jobs"

exe=$build_dir/tests/dsp/fenmo_dsp_tests.exe
if [[ ! -f $exe ]]; then
    echo "run-windows-engine-tests: $exe was not built" >&2
    exit 2
fi
built=$(now_ms)
echo "run-windows-engine-tests: build took $(seconds_since "$started") s"

# --- run under a private, headless Wine prefix ---------------------------------------------
wine=$(find_wine)
export WINEPREFIX=$build_dir/wineprefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono / Gecko install prompts
unset DISPLAY WAYLAND_DISPLAY

if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "run-windows-engine-tests: creating Wine prefix $WINEPREFIX"
    timeout 300 "$wine" wineboot --init > /dev/null 2>&1 || true
fi

status=0
timeout "$test_timeout" "$wine" "$exe" "$@" || status=$?

echo "run-windows-engine-tests: tests took $(seconds_since "$built") s, total $(seconds_since "$started") s"
if [[ $status -eq 124 ]]; then
    echo "run-windows-engine-tests: timed out after $test_timeout s" >&2
elif [[ $status -ne 0 ]]; then
    echo "run-windows-engine-tests: FAILED (exit status $status)" >&2
else
    echo "run-windows-engine-tests: all tests passed"
fi
exit "$status"
