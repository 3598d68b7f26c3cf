#!/usr/bin/env bash
# Builds and runs tests under the sanitizers, with Debian's clang, each in its own build folder
# (JUCE is compiled once more per sanitizer).
#   tools/run-sanitizer-tests.sh asan [build-dir]   AddressSanitizer + UndefinedBehaviorSanitizer:
#                                                   the whole suite (engine, in-process plug-in and
#                                                   host tests, the plug-in loaded as Fenmo.vst3)
#   tools/run-sanitizer-tests.sh tsan [build-dir]   ThreadSanitizer: the concurrency test
# The asan folder is the one tools/run-fuzzers.sh uses too, so the fuzzers reuse its objects.
# The test programs run side by side, the host tests in FENMO_JOBS shards (as ctest runs the
# suite in parallel processes); every shard's output goes to <build>/sanitizer-logs/, and the
# log of a failing shard is printed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-}"
jobs="${FENMO_JOBS:-$(nproc)}"

# The editor tests need a display: without one, the whole run goes under a virtual one.
if [ -z "${DISPLAY:-}" ] && [ -n "$mode" ]; then
    exec xvfb-run -a -s "-screen 0 2400x1400x24" "$0" "$@"
fi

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

# run_sharded BUILD PROGRAM:SHARDS...: the test programs at once, each in SHARDS parallel
# shards; fails when any shard fails.
run_sharded() {
    local build="$1" logs="$1/sanitizer-logs" pids=() names=() status=0 item program shards shard i
    shift
    rm -rf "$logs"
    mkdir -p "$logs"
    for item in "$@"; do
        program=${item%:*}
        shards=${item##*:}
        for ((shard = 0; shard < shards; shard++)); do
            names+=("$logs/$(basename "$program")-$((shard + 1))-of-$shards.log")
            GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard "$build/$program" --gtest_brief=1 \
                > "${names[-1]}" 2>&1 &
            pids+=($!)
        done
    done
    for i in "${!pids[@]}"; do
        if ! wait "${pids[$i]}"; then
            status=1
            echo "FAILED: ${names[$i]}" >&2
            tail -n 80 "${names[$i]}" >&2
        fi
    done
    grep -h "PASSED\|SKIPPED \]" "$logs"/*.log | sed 's/^/    /' || true
    return $status
}

case "$mode" in
    asan)
        build="${2:-$here/build-asan}"
        configure "$build" "address,undefined" ON
        cmake --build "$build" -j "$jobs" --target fenmo_dsp_tests fenmo_plugin_tests fenmo_host_tests
        # The host tests take most of the time; the other two run beside them.
        run_sharded "$build" tests/dsp/fenmo_dsp_tests:1 tests/fenmo_plugin_tests:1 "tests/fenmo_host_tests:$jobs"
        ;;
    tsan)
        build="${2:-$here/build-tsan}"
        configure "$build" "thread" OFF
        cmake --build "$build" -j "$jobs" --target fenmo_concurrency_tests
        "$build/tests/fenmo_concurrency_tests"
        ;;
    *)
        echo "usage: tools/run-sanitizer-tests.sh asan|tsan [build-dir]" >&2
        exit 2
        ;;
esac
