#!/usr/bin/env bash
# Cross-builds the whole tree for 64-bit Windows with mingw-w64 (the same CMake description with
# cmake/mingw-w64-x86_64.cmake), checks the Windows Fenmo.vst3 module, and runs the engine tests
# and the host-level tests (which load the Windows Fenmo.vst3, stress session included) as
# Windows executables headless under wine64 (the engine's instruction-set tests must run, not be
# skipped), then the host-level tests that open the editor in a host's window and click on it
# under wine64 on a virtual X display. Configures on first use, builds incrementally after.
#
#   tools/run-windows-tests.sh [build-dir] [gtest arguments...]
#
# build-dir defaults to build-windows in the source tree; further arguments go to every test
# executable, e.g. --gtest_filter='DuckClock*'. Exits non-zero when a build step, a module check
# or any test fails. Environment: FENMO_JOBS (parallel jobs, default 4), FENMO_WINE_TIMEOUT
# (seconds per test executable, default 900), WINE (the wine loader to use), FENMO_TEST_PRESETS_DIR
# (the Linux build's presets folder: the factory-preset tests load those into the Windows
# Fenmo.vst3, and are skipped without it).
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$source_dir/build-windows}
[[ $# -gt 0 ]] && shift
source "$source_dir/tools/windows-wine.sh"

now_ms() { date +%s%3N; }
seconds_since() { LC_ALL=C awk -v a="$1" -v b="$(now_ms)" 'BEGIN { printf "%.1f", (b - a) / 1000 }'; }

started=$(now_ms)
"$source_dir/tools/build-windows.sh" "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
echo "run-windows-tests: build took $(seconds_since "$started") s"

failed=()
echo "run-windows-tests: checking the module"
"$source_dir/tools/check-windows-module.sh" \
    "$build_dir/Fenmo_artefacts/Release/VST3/Fenmo.vst3/Contents/x86_64-win/Fenmo.vst3" || failed+=("module checks")
echo "run-windows-tests: checking fenmo-render.exe"
"$source_dir/tools/check-windows-module.sh" "$build_dir/tools/fenmo-render.exe" || failed+=("fenmo-render.exe checks")
echo "run-windows-tests: the third-party notices cover what the Windows files link"
bash "$source_dir/tests/packaging/third-party-notices-test.sh" "$build_dir" Fenmo_VST3 fenmo-render ||
    failed+=("third-party notices")

wine_setup "$build_dir"
report=$build_dir/windows-test-report.xml
for exe in tests/dsp/fenmo_dsp_tests.exe tests/fenmo_host_tests.exe; do
    begun=$(now_ms)
    echo "run-windows-tests: running $exe under Wine"
    status=0
    rm -f "$report"
    # GoogleTest's report path in Windows form: drive Z: is / under Wine.
    wine_run "$build_dir/$exe" "$@" --gtest_output="xml:Z:${report//\//\\}" || status=$?
    echo "run-windows-tests: $exe took $(seconds_since "$begun") s (exit status $status)"
    [[ $status -eq 0 ]] || failed+=("$exe")
    # The engine dispatches at run time on Windows too: its instruction-set test must have run,
    # not been skipped as in a baseline-only build.
    if [[ $exe == *fenmo_dsp_tests.exe && -f $report ]] &&
        grep -q 'classname="EngineTargets"' "$report" &&
        grep 'classname="EngineTargets"' "$report" | grep -q 'result="skipped"'; then
        echo "run-windows-tests: the EngineTargets tests were skipped: the engine cannot dispatch" >&2
        failed+=("EngineTargets skipped")
    elif [[ $exe == *fenmo_dsp_tests.exe && -f $report ]]; then
        targets=$(grep -o 'name="targets" value="[^"]*"' "$report" | head -n 1 | sed 's/.*value="//; s/"$//' || true)
        echo "run-windows-tests: the engine's instruction sets compared: ${targets:-(not reported)}"
    fi
done

# The editor in the host's window: Wine's X11 driver makes real windows, xdotool clicks on them.
exe=tests/fenmo_host_display_tests.exe
begun=$(now_ms)
echo "run-windows-tests: running $exe under Wine on a virtual display"
status=0
wine_run_on_display "$build_dir/$exe" "$@" || status=$?
echo "run-windows-tests: $exe took $(seconds_since "$begun") s (exit status $status)"
[[ $status -eq 0 ]] || failed+=("$exe")

echo "run-windows-tests: total $(seconds_since "$started") s"
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "run-windows-tests: FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "run-windows-tests: all checks and tests passed"
