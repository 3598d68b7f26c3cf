#pragma once

#include "fenmo-render/LevelMeter.h"
#include "fenmo-render/LoudnessMeter.h"
#include "fenmo-render/RenderOptions.h"
#include "fenmo-render/SettingsSource.h"

#include <juce_core/juce_core.h>

namespace tamp::render
{
/** What a finished render reports. */
struct RenderReport
{
    juce::String inputName;
    juce::String outputPath;
    juce::String outputFormat; // e.g. "24-bit WAV", "MP3"
    double sampleRate = 0.0;
    int channels = 0;
    juce::int64 inputLength = 0;
    juce::int64 outputLength = 0;
    juce::StringArray settings; // "id = text" of the parameters set on the command line
    SettingsSource source; // the preset or state file the settings start from
    juce::Array<AppliedSetting> applied; // each --set in order, as given and as the plug-in took it
    juce::StringArray warnings; // what the render did differently from what was asked
    juce::StringPairArray parameterTexts; // every parameter's ID and the text the plug-in shows
    const LevelMeter* input = nullptr;
    const LevelMeter* output = nullptr;
    std::optional<Loudness> inputLoudness, outputLoudness; // none without loudness measurement
    int latencySamples = 0;
    bool latencyCompensated = true;
    int tailSamples = 0; // rendered after the input
    int reportedTailSamples = 0; // as the plug-in reports it
    TailMode tailMode = TailMode::automatic;
    juce::int64 measuredStart = 0; // the output's RMS and loudness cover [measuredStart, + inputLength)
    juce::int64 clippedSamples = 0; // integer samples over full scale, clipped in the file
    double renderedPeakDb = 0.0; // the render's peak before clipping, when clippedSamples > 0
    juce::String depthChange; // how the output's depth differs from the input's, unless asked for
    double renderSeconds = 0.0; // wall time of the render loop
    bool integerOutput = true; // 16- or 24-bit output, which clips above 0 dBFS
    juce::StringArray written; // other files written (plot, state, input copy)
};

/** The summary printed at the end, several lines. */
juce::String formatSummary (const RenderReport& report);

/** One line for a render in a batch: names, loudness in and out, peak, speed. */
juce::String formatSummaryLine (const RenderReport& report);

/** A level in dB with one decimal, "-inf" for silence. */
juce::String formatDb (double db);
} // namespace tamp::render
