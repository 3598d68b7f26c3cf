/*
 * Models one duck cycle as a gain over a position that starts at the beat: recovery, then full
 * level, then a dip that reaches zero at the next beat. The path builder samples that gain
 * function and shifts it right by the attack fraction, so the dip is drawn first. Both widen the
 * attack through the same helper, which keeps curve and gain in step.
 */
#include "editor/render/DuckCurve.h"

#include "editor/render/Palette.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
namespace
{
// Maps recovery progress to gain, from 0 at the beat to 1 when recovered. Unknown shapes fall back
// to the smooth curve.
double recoveryRise (int shape, double p)
{
    const auto clamped = juce::jlimit (0.0, 1.0, p);

    switch (shape)
    {
        case duckShapeFast:
            return 1.0 - std::pow (1.0 - clamped, 3.0);
        case duckShapeLate:
            return std::pow (clamped, 3.0);
        case duckShapeHold:
            // Stays at zero for the first 40 %, then spreads the rest over 0..1: p 0.7 gives 0.5.
            return clamped < 0.4 ? 0.0 : smoothstep (juce::jlimit (0.0, 1.0, (clamped - 0.4) / 0.6));
        case duckShapeSmooth:
        case duckShapeSoft:
        default:
            return smoothstep (clamped);
    }
}
} // namespace

double duckDisplayAttack (int rateIndex)
{
    const double beats = rateIndex == 0 ? 0.5 : rateIndex == 1 ? 1.0 : rateIndex == 2 ? 2.0 : 4.0;
    const double cycleSeconds = beats * 60.0 / 120.0;
    return cycleSeconds <= 0.0 ? 0.1 : std::min (0.1, 0.006 / cycleSeconds);
}

double duckShapeAttack (int shape, double attackFraction)
{
    return shape == duckShapeSoft ? std::max (0.125, attackFraction) : attackFraction;
}

double duckGainAt (int shape, double u, double lengthFraction, double attackFraction)
{
    const auto a = duckShapeAttack (shape, attackFraction);
    // The length scales only the part outside the dip, so recovery can't overlap it: a 0.125 and
    // length 0.5 give 0.4375.
    const auto recovery = juce::jlimit (0.0, 1.0 - a, (1.0 - a) * lengthFraction);

    if (u < recovery)
        return recoveryRise (shape, recovery > 0.0 ? u / recovery : 1.0);

    if (u < 1.0 - a)
        return 1.0;

    const auto dip = a > 0.0 ? (u - (1.0 - a)) / a : 1.0;
    return 1.0 - smoothstep (juce::jlimit (0.0, 1.0, dip));
}

juce::Path buildDuckCurve (int shape, juce::Rectangle<float> r, float depth, double lengthFraction,
                           double attackFraction)
{
    const auto a = duckShapeAttack (shape, attackFraction);
    const auto segments = std::max (32, juce::roundToInt (2.0f * r.getWidth()));

    juce::Path path;
    path.preallocateSpace (3 * (segments + 1));

    for (int i = 0; i <= segments; ++i)
    {
        const auto t = static_cast<double> (i) / segments;
        // The left edge lies before the beat, so negative positions wrap to the cycle's end: with
        // a 0.125, t 0 becomes u 0.875, where the dip starts.
        auto u = t - a;
        if (u < 0.0)
            u += 1.0;

        const auto gain = duckGainAt (shape, u, lengthFraction, attackFraction);
        const auto x = static_cast<float> (r.getX() + t * r.getWidth());
        const auto y = static_cast<float> (r.getY() + (1.0 - gain) * depth * r.getHeight());

        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }

    return path;
}
} // namespace tamp
