#!/usr/bin/env bash
# Builds and runs tests under the sanitizers, with Debian's clang, each in its own build folder
# (JUCE is compiled once more per sanitizer).
#   tools/run-sanitizer-tests.sh asan [build-dir]   AddressSanitizer + UndefinedBehaviorSanitizer:
#                                                   the whole suite (engine, in-process plug-in and
#                                                   host tests, the plug-in loaded as Fenmo.vst3)
#   tools/run-sanitizer-tests.sh tsan [build-dir]   ThreadSanitizer: the concurrency test
# The asan folder is the one tools/run-fuzzers.sh uses too, so the fuzzers reuse its objects.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-}"
jobs="${FENMO_JOBS:-$(nproc)}"

with_display() {
    if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 2400x1400x24" "$@"; fi
}

configure() {
    local build="$1" sanitize="$2" fuzz="$3"
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DFENMO_SANITIZE="$sanitize" -DFENMO_FUZZ="$fuzz" -DFENMO_BUILD_BENCH=OFF >/dev/null
}

# Every report fails the run (the build also makes undefined behaviour fatal); leaks count.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

case "$mode" in
    asan)
        build="${2:-$here/build-asan}"
        configure "$build" "address,undefined" ON
        cmake --build "$build" -j "$jobs" --target fenmo_dsp_tests fenmo_plugin_tests fenmo_host_tests
        "$build/tests/dsp/fenmo_dsp_tests" --gtest_brief=1
        with_display "$build/tests/fenmo_plugin_tests" --gtest_brief=1
        with_display "$build/tests/fenmo_host_tests" --gtest_brief=1
        ;;
    tsan)
        build="${2:-$here/build-tsan}"
        configure "$build" "thread" OFF
        cmake --build "$build" -j "$jobs" --target fenmo_plugin_tests
        with_display "$build/tests/fenmo_plugin_tests" --gtest_filter='Concurrency.*'
        ;;
    *)
        echo "usage: tools/run-sanitizer-tests.sh asan|tsan [build-dir]" >&2
        exit 2
        ;;
esac
