#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tamp
{
/** The point at radius r and angle θ (degrees clockwise from straight up) about centre c. */
juce::Point<float> dialPoint (juce::Point<float> centre, float radius, float angleDegrees);

/** Appends lineTo points on an arc about c with radius r, from screen angle a0 to a1 in degrees
    (0 right, 90 down), in max (6, |a1 − a0| / 3) segments. */
void appendArc (juce::Path& path, juce::Point<float> centre, float radius, float startDegrees, float endDegrees);

/** The closed outline of a recessed well: the rectangle with quarter-circle corners of radius 11. */
juce::Path buildWellPath (juce::Rectangle<float> r);
} // namespace tamp
