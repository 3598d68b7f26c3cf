#pragma once

#include "fenmo-render/TransferCurve.h"

#include <juce_graphics/juce_graphics.h>

namespace tamp::render
{
/** What the curve picture marks besides the curves. */
struct CurveMarks
{
    double thresholdDb = 0.0;
    double kneeDb = 0.0;
    juce::String title, subtitle;
};

/** Draws the curves, output level against input level, with unity, the threshold and the knee
    marked, one colour per mode from the panel's palette. */
juce::Image drawTransferCurves (const std::vector<ModeCurve>& curves, const CurveMarks& marks);

/** The colour a mode's curve is drawn in. */
juce::Colour modeColour (const juce::String& mode);
} // namespace tamp::render
