#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tamp::render
{
/** A stored state read from a file: the component state the plug-in restores from, and the
    preset's class ID when the file was a .vstpreset. */
struct StoredState
{
    juce::MemoryBlock componentState;
    juce::String presetClassId; // 32 hex digits, empty for the plug-in's own state data
};

/** Reads a state file: a .vstpreset, the plug-in's own state data (its binary XML) or that XML as
    text. Fails with a one-line reason when the file is missing or is not a Fenmo state. */
juce::Result readStateFile (const juce::File& file, StoredState& result);

/** The class ID in a .vstpreset's header, or empty when data is not one. */
juce::String presetClassId (const juce::MemoryBlock& data);
} // namespace tamp::render
