#!/usr/bin/env bash
# Shows that two versions of the engine produce bit-identical results over every fingerprint
# scenario: the float outputs, meters, latency, key history and control values, and (with a probe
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
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The probe: one call per model gain, linear gain and double output sample of the engine's loop.
probe_copy() {
    mkdir -p "$2"
    cp -r "$1/dsp" "$2/"
    python3 - "$2/dsp/DynamicsEngine.cpp" <<'PY'
import re, sys
path = sys.argv[1]
s = open(path).read()
s = s.replace('namespace tamp\n{', 'void tampProbe (double value) noexcept;\nnamespace tamp\n{', 1)
for pattern, replacement in [
    (r'(\n\s*)(minGainDb = std::min \(minGainDb, g\);)', r'\1::tampProbe (g);\1\2'),
    (r'(\n\s*)(lastLinearGain = lin;)', r'\1::tampProbe (lin);\1\2'),
    (r'(\n\s*)(channels\[c\]\[index\] = static_cast<float> \(w\);)', r'\1::tampProbe (w);\1\2'),
]:
    s, count = re.subn(pattern, replacement, s)
    if count != 1:
        sys.exit("compare-engines.sh: the probe no longer fits DynamicsEngine.cpp: " + pattern)
open(path, 'w').write(s)
PY
}

build() { # root output [extra flags]
    g++ -std=c++17 -O3 -DNDEBUG -fPIC "${@:3}" -I"$1" -I"$repo" "$here/EngineFingerprint.cpp" "$1"/dsp/*.cpp -o "$2"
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
        echo "DIFFERENT $label in $(diff "$work/before$kind.txt" "$work/after$kind.txt" | grep -c '^>') scenarios:"
        diff "$work/before$kind.txt" "$work/after$kind.txt" | grep '^>' | head -20
        status=1
    fi
done
exit $status
