#!/usr/bin/env python3
"""Largest differences between two engine dumps (fenmo-engine-fingerprint --dump, probe build).

    largest-differences.py BEFORE_DIR AFTER_DIR

Prints, over all scenarios, the largest relative difference of the linear gains, the largest difference of
the double output samples relative to the scenario's peak, the largest absolute difference of the model gains in dB, and the largest distance
of the float output samples in ulp (at -120 dBFS and above; below it the absolute difference), each with its scenario; and exits non-zero when the listings
do not line up (a different number of values)."""
import array, math, os, struct, sys

def load(path, code):
    values = array.array(code)
    with open(path, 'rb') as f:
        values.frombytes(f.read())
    return values

def ordered(f):
    # The float's bits as an integer that counts ulps across zero.
    i = struct.unpack('<i', struct.pack('<f', f))[0]
    return i if i >= 0 else -(i & 0x7fffffff)

def relative(a, b):
    if a == b or (math.isnan(a) and math.isnan(b)):
        return 0.0
    scale = max(abs(a), abs(b))
    return abs(a - b) / scale if scale > 0 else 0.0

before, after = sys.argv[1], sys.argv[2]
quiet = 1e-6
worst = {k: (0.0, '') for k in ('gain dB', 'linear gain', 'double output', 'float output ulp', 'quiet float output')}
mismatch = False
for name in sorted(os.listdir(before)):
    scenario, kind = name.split('.', 1)
    other = os.path.join(after, name)
    if not os.path.exists(other):
        print('missing in AFTER:', name)
        mismatch = True
        continue
    code = 'f' if kind == 'f32' else 'd'
    a, b = load(os.path.join(before, name), code), load(other, code)
    if len(a) != len(b):
        print('different lengths:', name, len(a), len(b))
        mismatch = True
        continue
    if kind == 'f32':
        # ulps only mean something at audible levels; below -120 dBFS the absolute difference counts.
        key, d = 'float output ulp', max((abs(ordered(x) - ordered(y)) for x, y in zip(a, b)
                                          if max(abs(x), abs(y)) >= quiet), default=0)
        tiny = max((abs(x - y) for x, y in zip(a, b) if max(abs(x), abs(y)) < quiet), default=0.0)
        if tiny > worst['quiet float output'][0]:
            worst['quiet float output'] = (tiny, scenario)
    elif kind == 'p0.f64':
        key, d = 'gain dB', max((abs(x - y) for x, y in zip(a, b) if not (math.isnan(x) and math.isnan(y))), default=0.0)
    elif kind == 'p1.f64':
        key, d = 'linear gain', max((relative(x, y) for x, y in zip(a, b)), default=0.0)
    else:
        peak = max((abs(x) for x in a if math.isfinite(x)), default=0.0)
        key, d = 'double output', max((abs(x - y) / peak for x, y in zip(a, b) if peak > 0 and x != y), default=0.0)
    if d > worst[key][0]:
        worst[key] = (d, scenario)

print('largest differences over all scenarios:')
print('  model gain       %.3g dB absolute  (%s)' % worst['gain dB'])
print('  linear gain      %.3g relative     (%s)' % worst['linear gain'])
print('  double output    %.3g of the peak  (%s)' % worst['double output'])
print('  float output     %d ulp at -120 dBFS and above  (%s)' % worst['float output ulp'])
print('  float output     %.3g absolute below -120 dBFS  (%s)' % worst['quiet float output'])
sys.exit(1 if mismatch else 0)
