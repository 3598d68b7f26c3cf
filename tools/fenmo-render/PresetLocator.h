#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tamp::render
{
/** The folders --preset searches, in order: the --preset-dir one, this build's preset folder,
    then the user's VST3 preset folder for Fenmo. */
juce::Array<juce::File> presetFolders (const std::optional<juce::File>& presetDir);

/** Finds the factory preset "name" (file name.vstpreset, the name's case ignored when no file
    matches it exactly; name may be the file name) in the first folder that has it; fails listing
    the names found. */
juce::Result findPreset (const juce::String& name, const std::optional<juce::File>& presetDir, juce::File& result);
} // namespace tamp::render
