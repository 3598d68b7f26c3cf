#!/usr/bin/env python3
"""Counts the instructions each bench case executes per stereo frame, a figure that, unlike time,
does not move with the load of a shared or virtual machine.

Each case runs twice under `perf stat -e instructions:u`, with a fixed number of iterations that
differs between the two runs (fenmo-bench --iterations=N); the difference divided by the extra
frames is the case's own cost, free of start-up, plug-in loading and warm-up. Where the machine
gives perf no instruction counter (many virtual machines), `--counter callgrind` counts them with
Valgrind's callgrind instead, in the bench's own thread: exact and the same on every run, but some
50 times slower, so keep --filter narrow and the iterations low (e.g. --low 20 --high 120). The table then sets
the levels side by side as the bench summary does: the processor and the .vst3 (through JUCE's
hosting, and raw: through IAudioProcessor::process directly) against the engine,
64-frame blocks against 512, and each case against its floor kernel.

    tools/bench-instructions.py [--counter perf|callgrind] [--filter REGEX] [--low N] [--high N]
                                [-- BENCH-COMMAND...]

BENCH-COMMAND defaults to build-bench/bench/fenmo-bench in the source tree; it may be any command
that runs a fenmo-bench (a wine64 line for the Windows build, or one with --vst3=PATH or
--simd-baseline). Under Wine, keep a Wine server running for the prefix (`wineserver -p`) while it
measures: a server that starts inside a counted run adds instructions that do not cancel out. Exits
non-zero when the counter is missing or a case fails to run.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

LEVELS = r"^(Floor|Required|Engine|Processor|Vst3|Vst3Raw|Instances)/"


def literal(name):
    """The case name as a pattern for the bench's own regular expressions, which reject an escaped
    hyphen."""
    return re.sub(r"([.\[\](){}*+?|^$\\])", r"\\\1", name)


def case_arguments(name, iterations):
    return ["--benchmark_filter=^" + literal(name) + "/iterations:", "--iterations=%d" % iterations]


def run_case_perf(command, name, iterations):
    """Returns the instructions of one run of one case. The run writes no file: under Wine the cost
    of opening one depends on what else the folder holds, which would not cancel out."""
    argv = ["perf", "stat", "-x,", "-e", "instructions:u", "--"] + command + case_arguments(name, iterations)
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed (exit %d):\n%s" % (name, done.returncode, done.stderr[-2000:]))
    counts = [line.split(",") for line in done.stderr.splitlines() if ",instructions" in line]
    if not counts or not counts[-1][0].isdigit():
        raise RuntimeError("perf counted no instructions for %s:\n%s" % (name, done.stderr[-2000:]))
    return int(counts[-1][0])


def run_case_callgrind(command, name, iterations):
    """Returns the instructions callgrind counts in the first thread of one run of one case, the
    one the bench measures on (the program's start included; that part cancels out between the two
    runs). The other threads (a plug-in's message thread and timers) run for as long as the run
    takes, which callgrind stretches, so their counts would not cancel out."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out")
        argv = ["valgrind", "--tool=callgrind", "--separate-threads=yes", "--callgrind-out-file=" + out]
        done = subprocess.run(argv + command + case_arguments(name, iterations), stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        totals = []
        if os.path.exists(out + "-01"):
            with open(out + "-01") as counts:
                totals = re.findall(r"^totals: (\d+)", counts.read(), re.MULTILINE)
    if done.returncode != 0:
        raise RuntimeError("%s failed (exit %d):\n%s" % (name, done.returncode, done.stderr[-2000:]))
    if not totals:
        raise RuntimeError("callgrind counted no instructions for %s:\n%s" % (name, done.stderr[-2000:]))
    return int(totals[-1])


COUNTERS = {"perf": ("perf", "Debian package linux-perf", run_case_perf),
            "callgrind": ("valgrind", "Debian package valgrind", run_case_callgrind)}


def frames_per_iteration(command, pattern):
    """Runs every case once and returns the frames each processes per iteration, by name."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "cases.json")
        subprocess.run(command + ["--benchmark_filter=" + pattern, "--iterations=1", "--benchmark_out=" + out,
                                  "--benchmark_out_format=json"], stdout=subprocess.DEVNULL, check=True)
        try:
            with open(out) as results:
                report = json.load(results)
        except (OSError, ValueError):
            report = {}
    frames = {}
    for run in report.get("benchmarks", []):
        if run.get("run_type") == "iteration" and "frames" in run and not run.get("error_occurred"):
            frames[run["name"].split("/iterations:")[0]] = float(run["frames"])
    return frames


def list_cases(command, pattern):
    done = subprocess.run(command + ["--benchmark_list_tests=true", "--benchmark_filter=" + pattern,
                                     "--iterations=1"], stdout=subprocess.PIPE, text=True, check=True)
    return [line.split("/iterations:")[0] for line in done.stdout.split() if "/iterations:" in line]


def floor_of(mode, quality, block):
    if quality == "1x":
        return "Floor/1x/" + block if mode == "CLEAN" else "Required/colour/1x/" + block
    return "Floor/%s/%s" % (quality, block)


def required_of(mode, quality, block, per_frame):
    name = "Required/%s/%s/%s" % (mode, quality, block)
    return name if name in per_frame else floor_of(mode, quality, block)


def ratio(per_frame, top, bottom):
    if top in per_frame and bottom in per_frame and per_frame[bottom] > 0:
        return "%8.2f" % (per_frame[top] / per_frame[bottom])
    return "%8s" % "-"


def print_tables(per_frame):
    print("case                                  instr/frame")
    for name, value in per_frame.items():
        print("%-36s %12.1f" % (name, value))

    print("\nThe levels side by side (instructions per frame; ratios within this run)")
    print("mode/quality/block        engine processor    .vst3      raw proc/eng vst3/eng  raw/eng  64/512 raw64/512"
          " vst3/flr vst3/req")
    keys = []
    for name in per_frame:
        parts = name.split("/")
        if parts[0] in ("Engine", "Processor", "Vst3", "Vst3Raw") and len(parts) == 4 and "/".join(parts[1:]) not in keys:
            keys.append("/".join(parts[1:]))
    for key in keys:
        mode, quality, block = key.split("/")
        cells = ["%9.1f" % per_frame[l + "/" + key] if l + "/" + key in per_frame else "%9s" % "-"
                 for l in ("Engine", "Processor", "Vst3", "Vst3Raw")]
        vst3 = "Vst3/" + key
        print("%-22s %s %s %s %s %s %s %s %s" % (
            key, "".join(cells), ratio(per_frame, "Processor/" + key, "Engine/" + key),
            ratio(per_frame, vst3, "Engine/" + key), ratio(per_frame, "Vst3Raw/" + key, "Engine/" + key),
            ratio(per_frame, "Vst3/%s/%s/64" % (mode, quality), "Vst3/%s/%s/512" % (mode, quality))
            if block == "64" else "%8s" % "",
            ratio(per_frame, "Vst3Raw/%s/%s/64" % (mode, quality), "Vst3Raw/%s/%s/512" % (mode, quality)) + " "
            if block == "64" else "%9s" % "",
            ratio(per_frame, vst3, floor_of(mode, quality, block)),
            ratio(per_frame, vst3, required_of(mode, quality, block, per_frame))))

    for level in ("processor", "vst3"):
        many = "Instances/%s/32/64" % level
        if many in per_frame:
            one = ("Processor/" if level == "processor" else "Vst3/") + "BUS/2x/64"
            print("%s per instance against one alone: %s" % (many, ratio(per_frame, many, one).strip()))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--counter", choices=sorted(COUNTERS), default="perf",
                        help="what counts the instructions (default perf)")
    parser.add_argument("--filter", default=LEVELS, help="the cases (a regular expression; default every level)")
    parser.add_argument("--low", type=int, default=200, help="iterations of the first run of each case")
    parser.add_argument("--high", type=int, default=1200, help="iterations of the second run of each case")
    parser.add_argument("command", nargs="*", help="the bench command (after --)")
    options = parser.parse_args()

    program, package, run_case = COUNTERS[options.counter]
    if shutil.which(program) is None:
        sys.exit("bench-instructions: %s is missing (%s)" % (program, package))
    if options.high <= options.low or options.low < 1:
        sys.exit("bench-instructions: --high must be larger than --low, and --low at least 1")
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    command = options.command or [os.path.join(here, "build-bench", "bench", "fenmo-bench")]

    per_frame = {}
    try:
        frames = frames_per_iteration(command, options.filter)
        for name in list_cases(command, options.filter):
            if not re.search(LEVELS, name):
                continue
            if name not in frames:
                raise RuntimeError("%s did not run or reported no frames per iteration" % name)
            low = run_case(command, name, options.low)
            high = run_case(command, name, options.high)
            per_frame[name] = (high - low) / ((options.high - options.low) * frames[name])
            print("%-36s %12.1f" % (name, per_frame[name]), file=sys.stderr, flush=True)
    except (RuntimeError, subprocess.CalledProcessError) as error:
        sys.exit("bench-instructions: %s" % error)
    if not per_frame:
        sys.exit("bench-instructions: no case matches %s" % options.filter)
    print_tables(per_frame)


if __name__ == "__main__":
    main()
