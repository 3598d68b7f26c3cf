#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tamp::render
{
/** One of Fenmo's parameters as the tool's user names it (by ID) and as a VST3 host sees it (by name). */
struct ParameterEntry
{
    const char* id;
    const char* hostName;
};

/** Fenmo's 24 parameters in the plug-in's layout order. */
const juce::Array<ParameterEntry>& parameterEntries();

/** The entry with this ID (ignoring case), or null. */
const ParameterEntry* findEntry (const juce::String& parameterId);

/** All IDs, comma separated, for error messages. */
juce::String allIdsText();

/** The hosted parameter behind this ID, or null when the plug-in has no parameter of that name. */
juce::AudioProcessorParameter* findHostedParameter (juce::AudioProcessor& plugin, const ParameterEntry& entry);

/** Checks that text is something the parameter can take: a number for every parameter except the
    on/off ones, or one of the texts the parameter itself shows ("FET", "Off", "1/4", "on"). Returns
    an empty string when it can, otherwise the reason. Message thread (asks the plug-in for texts). */
juce::String checkValueText (juce::AudioProcessorParameter& parameter, const juce::String& text);

/** The text the plug-in shows for the parameter's current value. Message thread. */
juce::String currentText (juce::AudioProcessorParameter& parameter);
} // namespace tamp::render
