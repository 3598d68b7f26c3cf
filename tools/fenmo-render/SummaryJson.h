#pragma once

#include "fenmo-render/RenderSummary.h"

namespace tamp::render
{
/** The summary of one render as a JSON object: files, settings (every parameter as the plug-in
    shows it), levels, loudness, latency, tail and speed. Levels of silence are null. */
juce::var summaryJson (const RenderReport& report);

/** Writes value as JSON to target through a temporary file. */
juce::Result writeJsonFile (const juce::File& target, const juce::var& value);
} // namespace tamp::render
