#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tamp::render
{
/** What a parameter's value is, which decides the texts and units fenmo-render takes for it. */
enum class ValueKind
{
    choice, // one of the texts the plug-in shows for its steps
    quality, // a choice that also takes its oversampling factor, "1x", "2x" or "4x"
    onOff,
    decibels,
    ratio, // n:1
    percent,
    milliseconds, // also takes s and µs
    hertz, // also takes kHz
};

/** One of Fenmo's parameters as the tool's user names it (by ID) and as a VST3 host sees it (by
    name), with its kind and, for the continuous ones, its range in its own unit. */
struct ParameterEntry
{
    const char* id;
    const char* hostName;
    ValueKind kind;
    double minimum = 0.0;
    double maximum = 0.0;
};

/** Fenmo's 24 parameters in the plug-in's layout order. */
const juce::Array<ParameterEntry>& parameterEntries();

/** The entry with this ID (ignoring case), or null. */
const ParameterEntry* findEntry (const juce::String& parameterId);

/** All IDs, comma separated, for error messages. */
juce::String allIdsText();

/** The hosted parameter behind this ID, or null when the plug-in has no parameter of that name. */
juce::AudioProcessorParameter* findHostedParameter (juce::AudioProcessor& plugin, const ParameterEntry& entry);

/** The texts the parameter shows: each step of a choice or on/off parameter in order (spare
    "(reserved)" steps left out), the two ends of a continuous one. Message thread. */
juce::StringArray shownTexts (juce::AudioProcessorParameter& parameter);

/** The text the plug-in shows for the parameter's current value. Message thread. */
juce::String currentText (juce::AudioProcessorParameter& parameter);
} // namespace tamp::render
