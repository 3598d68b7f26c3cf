#!/usr/bin/env bash
# Measures the engine of the Windows build (under wine64) against the Linux build on the same
# machine in the same run: builds both benches (Release), then runs the engine cases of each in
# turn for several rounds, pinned to the same cores, and prints each case's fastest time per
# stereo frame on either side and their ratio. Interleaving the rounds spreads a drifting machine
# load over both sides alike; the minimum drops passing load. Times are wall-clock: Wine's thread
# CPU clock only moves in 10 ms steps.
#
#   tools/compare-windows-bench.sh [LINUX-BUILD-DIR [WINDOWS-BUILD-DIR]]
#                                  (defaults: build-bench, build-windows-bench in the source tree)
#
# Environment: FENMO_BENCH_CPUS (the cores both run on, default 12), FENMO_BENCH_ROUNDS (default
# 4), FENMO_BENCH_FILTER (the cases, default every engine case), FENMO_JOBS (build jobs, default
# 4), FENMO_BENCH_NO_BUILD=1 (use the builds as they are). The raw results stay in
# WINDOWS-BUILD-DIR/bench-compare. Exits non-zero when a build or a run fails or a case is missing
# on one side.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=${1:-$source_dir/build-bench}
windows=${2:-$source_dir/build-windows-bench}
# Wine takes only an absolute prefix, and the prefix lives in the Windows build folder.
linux=$(realpath -m "$linux")
windows=$(realpath -m "$windows")
cpus=${FENMO_BENCH_CPUS:-12}
rounds=${FENMO_BENCH_ROUNDS:-4}
filter=${FENMO_BENCH_FILTER:-^Engine/}
jobs=${FENMO_JOBS:-4}
source "$source_dir/tools/windows-wine.sh"

if [[ ${FENMO_BENCH_NO_BUILD:-0} != 1 ]]; then
    if [[ ! -f $linux/CMakeCache.txt ]] || ! grep -q '^FENMO_BUILD_BENCH:BOOL=ON' "$linux/CMakeCache.txt"; then
        cmake -S "$source_dir" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFENMO_BUILD_BENCH=ON > /dev/null
    fi
    cmake --build "$linux" -j "$jobs" --target fenmo-bench
    if [[ ! -f $windows/CMakeCache.txt ]] || ! grep -q '^FENMO_BUILD_BENCH:BOOL=ON' "$windows/CMakeCache.txt"; then
        cmake -S "$source_dir" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFENMO_BUILD_BENCH=ON \
            -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" > /dev/null
    fi
    cmake --build "$windows" -j "$jobs" --target fenmo-bench
fi
linux_bench=$linux/bench/fenmo-bench
windows_bench=$windows/bench/fenmo-bench.exe
for f in "$linux_bench" "$windows_bench"; do
    [[ -x $f ]] || { echo "compare-windows-bench: $f is missing; build both benches first" >&2; exit 2; }
done
wine_setup "$windows"

out=$windows/bench-compare
rm -rf "$out"
mkdir -p "$out"
options=("--benchmark_filter=$filter" --benchmark_repetitions=3 --benchmark_out_format=json)

# The Linux bench hosts the processor levels too; it needs no display for the engine cases, but
# JUCE's message manager starts, so it runs under a virtual display when there is none.
run_linux() {
    if [[ -z ${DISPLAY:-} ]] && command -v xvfb-run > /dev/null; then
        xvfb-run -a taskset -c "$cpus" "$linux_bench" "$@"
    else
        taskset -c "$cpus" "$linux_bench" "$@"
    fi
}

for ((round = 1; round <= rounds; ++round)); do
    echo "compare-windows-bench: round $round of $rounds on cores $cpus"
    # Alternate which side goes first, so neither always follows the other's warm-up.
    sides=(linux windows)
    ((round % 2 == 0)) && sides=(windows linux)
    for side in "${sides[@]}"; do
        if [[ $side == linux ]]; then
            run_linux "${options[@]}" "--benchmark_out=$out/linux-$round.json" > "$out/linux-$round.txt" 2>&1 \
                || { echo "compare-windows-bench: the Linux bench failed (see $out/linux-$round.txt)" >&2; exit 1; }
        else
            # Wine maps the Unix path through drive Z:.
            (cd "$out" && taskset -c "$cpus" "$wine_loader" "$windows_bench" "${options[@]}" \
                "--benchmark_out=windows-$round.json" > "windows-$round.txt" 2>&1) \
                || { echo "compare-windows-bench: the Windows bench failed (see $out/windows-$round.txt)" >&2; exit 1; }
            "$wine_server" -w || true
        fi
    done
done

python3 "$source_dir/tools/compare-windows-bench.py" "$out" "$rounds" | tee "$out/summary.txt"
