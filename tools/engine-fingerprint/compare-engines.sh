#!/usr/bin/env bash
# Shows whether two versions of the engine produce bit-identical results over every fingerprint
# scenario, and where they do not, how far apart they are (largest-differences.py): the float outputs, meters, latency, key history and control values, and (with a probe
# compiled into copies of both engines) every model gain, linear gain and double output sample
# before its conversion to float.
#
#   tools/engine-fingerprint/compare-engines.sh BEFORE_ROOT [AFTER_ROOT]
#
# Each root is a directory holding dsp/, for instance the committed engine unpacked with
#   mkdir -p /tmp/before && git archive HEAD dsp | tar -x -C /tmp/before
# AFTER_ROOT defaults to this working tree. Both are built with the Release flags of the engine.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
before="$(cd "${1:?usage: compare-engines.sh BEFORE_ROOT [AFTER_ROOT]}" && pwd)"
after="$(cd "${2:-$repo}" && pwd)"
work="${FENMO_KEEP_WORK:-$(mktemp -d)}"
[[ -n ${FENMO_KEEP_WORK:-} ]] || trap 'rm -rf "$work"' EXIT

# The probe: one call per model gain (kind 0), linear gain (1) and double output sample (2) of the
# engine's loop, in the order of the sample-by-sample engine (sample by sample, channel by channel
# within a sample). Each point has the forms it takes in the sample-by-sample engine and in the
# stage-wise one (where the output lanes leave the finished doubles in sub.output); exactly one of
# them must fit.
probe_copy() {
    mkdir -p "$2"
    cp -r "$1/dsp" "$2/"
    python3 - "$2/dsp" <<'PY'
import glob, re, sys
points = [
    [(r'(\n\s*)(minGainDb = std::min \(minGainDb, g\);)', r'\1::tampProbe (0, g);\1\2'),
     (r'(\n\s*)(peaks\.minGainDb = std::min \(peaks\.minGainDb, g\);)', r'\1::tampProbe (0, g);\1\2')],
    [(r'(\n\s*)(lastLinearGain = lin;)', r'\1::tampProbe (1, lin);\1\2'),
     (r'(\n\s*)(lastLinearGain = sub\.linearGain\[n - 1\];)',
      r'\1for (int j = 0; j < n; ++j)\1    ::tampProbe (1, sub.linearGain[j]);\1\2')],
    [(r'(\n\s*)(channels\[c\]\[index\] = static_cast<float> \(w\);)', r'\1::tampProbe (2, w);\1\2'),
     (r'(\n\s*)(peaks\.outputAll = std::max \(std::max \(peaks\.outputAll, peaks\.output\[0\]\), peaks\.output\[1\]\);)',
      r'\1for (int j = 0; j < n; ++j)\1    for (int c = 0; c < nCh; ++c)\1        ::tampProbe (2, sub.output[c][j]);\1\2')],
]
files = {path: open(path).read() for path in glob.glob(sys.argv[1] + '/*.cpp')}
for forms in points:
    fits = 0
    for pattern, replacement in forms:
        for path, text in files.items():
            text, count = re.subn(pattern, replacement, text)
            fits += count
            files[path] = text
    if fits != 1:
        sys.exit("compare-engines.sh: the probe no longer fits the engine: " + forms[0][0])
for path, text in files.items():
    if '::tampProbe' in text:
        text = text.replace('namespace tamp\n{', 'void tampProbe (int kind, double value) noexcept;\nnamespace tamp\n{', 1)
    open(path, 'w').write(text)
PY
}

build() { # root output [extra flags]
    g++ -std=c++17 -O3 -DNDEBUG -fPIC "${@:3}" -I"$1" -I"$repo" "$here/EngineFingerprint.cpp" "$1"/dsp/*.cpp -lhwy -o "$2"
}

probe_copy "$before" "$work/before-probe"
probe_copy "$after" "$work/after-probe"
build "$before" "$work/before" &
build "$after" "$work/after" &
build "$work/before-probe" "$work/before-p" -DFENMO_ENGINE_PROBE &
build "$work/after-probe" "$work/after-p" -DFENMO_ENGINE_PROBE &
wait

status=0
for kind in "" "-p"; do
    "$work/before$kind" > "$work/before$kind.txt"
    "$work/after$kind" > "$work/after$kind.txt"
    label=$([ -z "$kind" ] && echo "outputs" || echo "outputs and double values (probe)")
    if diff -q "$work/before$kind.txt" "$work/after$kind.txt" > /dev/null; then
        echo "identical $label: $(tail -1 "$work/after$kind.txt")"
    else
        echo "DIFFERENT $label in $(diff "$work/before$kind.txt" "$work/after$kind.txt" | grep -c '^>') scenarios"
        status=1
    fi
done

if [[ $status -ne 0 ]]; then
    # How far apart: every probed value and float output sample, scenario by scenario.
    mkdir -p "$work/dump-before" "$work/dump-after"
    "$work/before-p" --dump "$work/dump-before" > /dev/null
    "$work/after-p" --dump "$work/dump-after" > /dev/null
    python3 "$here/largest-differences.py" "$work/dump-before" "$work/dump-after"
fi
exit $status
