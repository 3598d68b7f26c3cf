#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tamp::render
{
/** Where a run's settings start before the --set values: the plug-in's defaults (nothing set), a
    factory preset (--preset: its name and file) or a state file (--state). */
struct SettingsSource
{
    juce::String presetName; // --preset: the preset's name as its file spells it
    std::optional<juce::File> stateFile; // the file the state was read from, for --preset too
};

/** How describeSettings names files and the defaults. */
enum class SettingsStyle
{
    summary, // full paths, "defaults"
    picture, // file names, "default settings"
};

/** The settings of a run in one line: the source, then the --set values on top ("id = text", as
    the plug-in shows them), e.g. "preset Mix Bus, then mix = 50%" or "state glue.vstpreset". */
juce::String describeSettings (const SettingsSource& source, const juce::StringArray& described, SettingsStyle style);
} // namespace tamp::render
