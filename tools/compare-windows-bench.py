#!/usr/bin/env python3
"""Summarises tools/compare-windows-bench.sh: for each case, the fastest wall-clock time per stereo
frame over every repetition of every round on each side, and the Windows/Linux ratio.

    compare-windows-bench.py RESULTS-DIR ROUNDS

RESULTS-DIR holds linux-N.json and windows-N.json (Google Benchmark's JSON output) for N = 1..ROUNDS.
Exits non-zero when a file is missing or a case ran on one side only."""

import json
import sys

UNIT_NS = {"ns": 1.0, "us": 1.0e3, "ms": 1.0e6, "s": 1.0e9}
TARGET_RATIO = 1.10  # the Windows engine within 10 % of the Linux one


def fastest_ns_per_frame(paths):
    """Case name -> least real time per frame (ns) over the plain repetitions in the files."""
    best = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            report = json.load(f)
        for run in report["benchmarks"]:
            if run.get("run_type") != "iteration" or run.get("error_occurred"):
                continue
            name = run["run_name"]
            # The host block is the first all-digit part: Engine/OPTO/1x/512, Floor/2x/512/192k.
            frames = float(next(part for part in name.split("/") if part.isdigit()))
            ns = run["real_time"] * UNIT_NS[run["time_unit"]] / frames
            best[name] = min(ns, best.get(name, ns))
    return best


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    folder, rounds = sys.argv[1], int(sys.argv[2])
    try:
        linux = fastest_ns_per_frame([f"{folder}/linux-{n}.json" for n in range(1, rounds + 1)])
        windows = fastest_ns_per_frame([f"{folder}/windows-{n}.json" for n in range(1, rounds + 1)])
    except (OSError, ValueError, KeyError, StopIteration) as error:
        print(f"compare-windows-bench: cannot read the results: {error}", file=sys.stderr)
        return 1

    print(f"Fastest wall-clock ns per stereo frame over {rounds} rounds x 3 repetitions, same cores")
    print(f"{'case':<32}{'Linux':>10}{'Windows':>10}{'Win/Linux':>11}  verdict (target <= {TARGET_RATIO:.2f}x)")
    worst = 0.0
    for name in sorted(set(linux) & set(windows)):
        ratio = windows[name] / linux[name]
        worst = max(worst, ratio)
        verdict = "ok" if ratio <= TARGET_RATIO else "OVER"
        print(f"{name:<32}{linux[name]:>10.2f}{windows[name]:>10.2f}{ratio:>11.3f}  {verdict}")
    print(f"largest ratio: {worst:.3f}")

    missing = sorted(set(linux) ^ set(windows))
    for name in missing:
        side = "Windows" if name in linux else "Linux"
        print(f"compare-windows-bench: {name} did not run on {side}", file=sys.stderr)
    return 1 if missing or not linux else 0


if __name__ == "__main__":
    sys.exit(main())
