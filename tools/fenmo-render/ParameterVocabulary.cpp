/*
 * Joins the IDs users type to the parameters a loaded plug-in exposes, and reads back the texts
 * the plug-in displays. One constant table drives the lookups, the ID list and the public array. A
 * caller goes from an ID to its entry, from there to the hosted parameter by name, and then asks
 * that parameter for its texts; nothing here changes a value.
 */
#include "fenmo-render/ParameterVocabulary.h"

#include "host/HostLoader.h"

namespace tamp::render
{
namespace
{
// A VST3 host does not see the string IDs, only the names; this table joins the two. The ranges
// are the plug-in's, in the unit of its raw values.
const ParameterEntry entries[] = {
    { "mode", "Mode", ValueKind::choice },
    { "threshold", "Threshold", ValueKind::decibels, -60.0, 0.0 },
    { "ratio", "Ratio", ValueKind::ratio, 1.0, 100.0 },
    { "attack", "Attack", ValueKind::milliseconds, 0.02, 250.0 },
    { "release", "Release", ValueKind::milliseconds, 5.0, 2500.0 },
    { "knee", "Knee", ValueKind::decibels, 0.0, 24.0 },
    { "makeup", "Makeup", ValueKind::decibels, -12.0, 24.0 },
    { "mix", "Mix", ValueKind::percent, 0.0, 100.0 },
    { "colour", "Colour", ValueKind::percent, 0.0, 100.0 },
    { "schpf", "Sidechain HPF", ValueKind::hertz, 20.0, 500.0 },
    { "hold", "Hold", ValueKind::milliseconds, 0.0, 500.0 },
    { "range", "Range", ValueKind::decibels, 0.0, 60.0 },
    { "lookahead", "Lookahead", ValueKind::milliseconds, 0.0, 20.0 },
    { "auto", "Auto Makeup", ValueKind::onOff },
    { "autorelease", "Auto Release", ValueKind::onOff },
    { "rms", "RMS Detector", ValueKind::onOff },
    { "extkey", "External Sidechain", ValueKind::onOff },
    { "oversampling", "Quality", ValueKind::quality },
    { "bypass", "Bypass", ValueKind::onOff },
    { "duck", "Duck", ValueKind::onOff },
    { "duckrate", "Duck Rate", ValueKind::choice },
    { "duckdepth", "Duck Depth", ValueKind::percent, 0.0, 100.0 },
    { "ducklength", "Duck Length", ValueKind::percent, 20.0, 100.0 },
    { "duckshape", "Duck Shape", ValueKind::choice },
};

// Steps a host shows as a list; continuous parameters report far more.
constexpr int maxListedSteps = 64;

// The lower bound also protects shownTexts, which divides by the step count minus one.
bool isStepped (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getNumSteps() >= 2 && parameter.getNumSteps() <= maxListedSteps;
}
} // namespace

const juce::Array<ParameterEntry>& parameterEntries()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const juce::Array<ParameterEntry> all (entries, static_cast<int> (std::size (entries)));
    return all;
}

const ParameterEntry* findEntry (const juce::String& parameterId)
{
    // Spaces around the ID are ignored as well as its case, so " Ratio" finds "ratio". The pointer
    // leads into the constant table, so nobody has to free it.
    for (const auto& entry : entries)
        if (parameterId.trim().equalsIgnoreCase (entry.id))
            return &entry;
    return nullptr;
}

juce::String allIdsText()
{
    juce::StringArray ids;
    for (const auto& entry : entries)
        ids.add (entry.id);
    return ids.joinIntoString (", ");
}

juce::AudioProcessorParameter* findHostedParameter (juce::AudioProcessor& plugin, const ParameterEntry& entry)
{
    return host::findParameter (plugin, entry.hostName);
}

juce::StringArray shownTexts (juce::AudioProcessorParameter& parameter)
{
    juce::StringArray texts;
    if (isStepped (parameter))
    {
        const int steps = parameter.getNumSteps();
        for (int i = 0; i < steps; ++i)
        {
            // Steps are spread evenly over the normalised range 0 to 1: with 3 steps they lie at
            // 0, 0.5 and 1. 256 is the longest text asked for.
            const auto text = parameter.getText (static_cast<float> (i) / static_cast<float> (steps - 1), 256).trim();
            // Spare steps exist only so that later versions can add choices.
            if (! text.contains ("(reserved)"))
                texts.addIfNotAlreadyThere (text);
        }
    }
    else
    {
        // Ends that show the same text yield one entry, so a caller can't count on two.
        texts.addIfNotAlreadyThere (parameter.getText (0.0f, 256).trim());
        texts.addIfNotAlreadyThere (parameter.getText (1.0f, 256).trim());
    }
    return texts;
}

juce::String currentText (juce::AudioProcessorParameter& parameter)
{
    return parameter.getText (parameter.getValue(), 256).trim();
}
} // namespace tamp::render
