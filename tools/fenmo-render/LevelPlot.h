#pragma once

#include "fenmo-render/LevelMeter.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace tamp::render
{
/** What the plot is labelled with. */
struct PlotLabels
{
    juce::String title; // e.g. "demo  →  demo-out.wav"
    juce::String subtitle; // e.g. the settings
    std::optional<double> changeScaleDb; // --gain-scale: the lower plot spans ± this; none: fitted
};

/** Draws the level envelopes of input and output over time (top) and the output level minus the
    input level (bottom), on the panel's plate and screen colours. sampleRate in Hz. */
juce::Image drawLevelPlot (const LevelMeter& input, const LevelMeter& output, double sampleRate,
                           const PlotLabels& labels);

/** Draws the plot and writes it as PNG through a temporary file. */
juce::Result writeLevelPlot (const juce::File& target, const LevelMeter& input, const LevelMeter& output,
                             double sampleRate, const PlotLabels& labels);
} // namespace tamp::render
