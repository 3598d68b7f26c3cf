#!/usr/bin/env bash
# Builds the libFuzzer targets (Debian's clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each for a bounded time. Crashes, sanitizer reports and non-finite output are
# failures; the input that caused one is kept in <build>/fuzz-artifacts/.
#   tools/run-fuzzers.sh [seconds-per-target] [build-dir]     (default 60 s, build-asan)
# The corpora grow in <build>/fuzz-corpus/, so later runs start where earlier ones ended.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${2:-$here/build-asan}"
jobs="${FENMO_JOBS:-$(nproc)}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DFENMO_SANITIZE="address,undefined" -DFENMO_FUZZ=ON -DFENMO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fenmo_fuzz_engine fenmo_fuzz_state fenmo_fuzz_state_seeds

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

corpus="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpus/engine" "$corpus/state" "$artifacts"
"$build/tests/fuzz/fenmo_fuzz_state_seeds" "$corpus/state"

# fuzz TARGET: one bounded run; 0 when it found nothing.
fuzz() {
    local target=$1
    # One process: -max_total_time bounds the run, -timeout flags a hanging input.
    if ! "$build/tests/fuzz/fenmo_fuzz_$target" "$corpus/$target" \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 -max_len=65536 \
        -artifact_prefix="$artifacts/$target-" -print_final_stats=1 2>"$build/fuzz-$target.log"; then
        echo "fuzz target $target failed; the input is in $artifacts/, the log in $build/fuzz-$target.log" >&2
        tail -n 60 "$build/fuzz-$target.log" >&2
        return 1
    fi
}

# Each target is one single-threaded process: with two jobs or more they run side by side.
targets=(engine state)
status=0
if [ "$jobs" -ge 2 ]; then
    pids=()
    for target in "${targets[@]}"; do
        echo "==> fuzzing $target for $seconds s"
        fuzz "$target" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || status=1
    done
else
    for target in "${targets[@]}"; do
        echo "==> fuzzing $target for $seconds s"
        fuzz "$target" || status=1
    done
fi
for target in "${targets[@]}"; do
    echo "    $target:"
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/fuzz-$target.log" | sed 's/^/    /' || true
done
exit $status
