#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tamp
{
/** Duck shapes as the panel shows them: 0 SMOOTH, 1 FAST, 2 LATE, 3 HOLD, 4 SOFT. */
enum DuckShapeIndex
{
    duckShapeSmooth = 0,
    duckShapeFast = 1,
    duckShapeLate = 2,
    duckShapeHold = 3,
    duckShapeSoft = 4
};

/** Fraction of the duck cycle taken by the dip before the beat for a rate index (0..3 for
    1/8 .. 1/1), assuming 120 BPM and a 6 ms attack: 0.024, 0.012, 0.006, 0.003. */
double duckDisplayAttack (int rateIndex);

/** The attack fraction a shape really uses: SOFT widens it to at least 0.125. */
double duckShapeAttack (int shape, double attackFraction);

/** Duck gain 0 (full ducking) .. 1 (none) at cycle position u (0..1 from the beat), for the
    recovery length fraction ℓ and the attack fraction. */
double duckGainAt (int shape, double u, double lengthFraction, double attackFraction);

/** The drawn duck curve over rectangle r: along the top edge where nothing is ducked, depth × height
    lower at full ducking, with the beat at the attack fraction of the width. */
juce::Path buildDuckCurve (int shape, juce::Rectangle<float> r, float depth, double lengthFraction,
                           double attackFraction);
} // namespace tamp
