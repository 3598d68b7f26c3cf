#pragma once

#include "dsp/CurveLanes.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
/** The static curve a feedback model solves against: effective threshold (dB), slope (ratio - 1,
    0..99) and knee width (dB) as the solver measures it, on the output value. */
struct FeedbackCurve
{
    double thresholdDb = -18.0;
    double slope = 3.0;
    double kneeDb = 2.4;
};

/** The curve a mode really uses for a set threshold, ratio and knee: threshold (dB), ratio and
    knee width (dB), both measured on the key. */
struct EffectiveCurve
{
    double thresholdDb;
    double ratio;
    double kneeDb;
};

/** Maps the set threshold (dB), ratio and knee (dB) to the curve of mode 0..4 ("CLEAN", "BUS",
    "FET", "OPTO", "VARI-MU"); any other mode is passed through unchanged like "CLEAN". */
EffectiveCurve effectiveCurve (int mode, double thresholdDb, double ratio, double kneeDb);

/** The feedback solver's curve for a mode: the effective curve with the slope limited to 0..99 and
    the knee rescaled so that it spans the effective knee width on the key. Control rate. */
FeedbackCurve makeFeedbackCurve (int mode, double thresholdDb, double ratio, double kneeDb);

/** The gain g (dB, <= 0 for b <= 0) that satisfies g = a*b + (1 - a)*C(L + g), where C is the curve
    applied to the output level: the one-pole step of a feedback loop, solved in closed form.
    smoothing a is in [0, 1), previousGainDb is b and keyDb is L. With a = b = 0 this is the static
    curve. Audio thread; no allocation, one square root at most. */
inline double solveGain (const FeedbackCurve& curve, double smoothing, double previousGainDb, double keyDb)
{
    const double d = (1.0 - smoothing) * curve.slope;
    const double base = smoothing * previousGainDb;

    if (d <= 0.0)
        return base;

    const double u = keyDb - curve.thresholdDb + base;
    const double halfKnee = curve.kneeDb * 0.5;

    if (u <= -halfKnee)
        return base;

    if (u >= (d + 1.0) * halfKnee)
        return (base - (keyDb - curve.thresholdDb) * d) / (d + 1.0);

    // Inside the knee the loop equation is quadratic; this root form stays exact for tiny k.
    const double k = d / (2.0 * curve.kneeDb);
    const double v = 2.0 * (u + halfKnee) / (1.0 + std::sqrt (1.0 + 4.0 * k * (u + halfKnee)));
    return base - k * v * v;
}
/** Runs follow (keyDb, targetsDb, gainsDb, n) over count samples in chunks of at most 32, each
    with the static targets (dB) of its keys worked out ahead, in vector lanes: they have no
    feedback, so the model's serial recursion is left with only what depends on its previous
    output. Audio thread; the targets live on the stack. */
template <typename Follow>
void followStaticTargets (const FeedbackCurve& curve, const double* keyDb, double* gainsDb, int count, Follow&& follow)
{
    constexpr int chunkSamples = 32;
    for (int done = 0; done < count; done += chunkSamples)
    {
        const int n = std::min (chunkSamples, count - done);
        double targets[chunkSamples];
        curvelanes::staticGainsDb (curve, keyDb + done, targets, n);
        follow (keyDb + done, targets, gainsDb + done, n);
    }
}
} // namespace tamp
