#include "fenmo-render/ParameterVocabulary.h"

#include "host/HostLoader.h"

namespace tamp::render
{
namespace
{
// A VST3 host does not see the string IDs, only the names; this table joins the two.
const ParameterEntry entries[] = {
    { "mode", "Mode" },
    { "threshold", "Threshold" },
    { "ratio", "Ratio" },
    { "attack", "Attack" },
    { "release", "Release" },
    { "knee", "Knee" },
    { "makeup", "Makeup" },
    { "mix", "Mix" },
    { "colour", "Colour" },
    { "schpf", "Sidechain HPF" },
    { "hold", "Hold" },
    { "range", "Range" },
    { "lookahead", "Lookahead" },
    { "auto", "Auto Makeup" },
    { "autorelease", "Auto Release" },
    { "rms", "RMS Detector" },
    { "extkey", "External Sidechain" },
    { "oversampling", "Quality" },
    { "bypass", "Bypass" },
    { "duck", "Duck" },
    { "duckrate", "Duck Rate" },
    { "duckdepth", "Duck Depth" },
    { "ducklength", "Duck Length" },
    { "duckshape", "Duck Shape" },
};

// Steps a host shows as a list; continuous parameters report far more.
constexpr int maxListedSteps = 64;

bool isOnOff (const juce::AudioProcessorParameter& parameter) { return parameter.getNumSteps() == 2; }

bool isListed (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getNumSteps() > 2 && parameter.getNumSteps() <= maxListedSteps;
}

bool startsWithNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    return juce::CharacterFunctions::isDigit (*p);
}

/** The texts the parameter shows: each step of a listed or on/off parameter, the two ends of a
        continuous one (where texts such as "Off" live). */
juce::StringArray shownTexts (juce::AudioProcessorParameter& parameter)
{
    juce::StringArray texts;
    if (isOnOff (parameter) || isListed (parameter))
    {
        const int steps = parameter.getNumSteps();
        for (int i = 0; i < steps; ++i)
            texts.addIfNotAlreadyThere (
                parameter.getText (static_cast<float> (i) / static_cast<float> (steps - 1), 256).trim());
    }
    else
    {
        texts.addIfNotAlreadyThere (parameter.getText (0.0f, 256).trim());
        texts.addIfNotAlreadyThere (parameter.getText (1.0f, 256).trim());
    }
    return texts;
}

bool containsIgnoringCase (const juce::StringArray& texts, const juce::String& text)
{
    for (const auto& t : texts)
        if (t.equalsIgnoreCase (text))
            return true;
    return false;
}
} // namespace

const juce::Array<ParameterEntry>& parameterEntries()
{
    static const juce::Array<ParameterEntry> all (entries, static_cast<int> (std::size (entries)));
    return all;
}

const ParameterEntry* findEntry (const juce::String& parameterId)
{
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

juce::String checkValueText (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return "no value given";

    const auto shown = shownTexts (parameter);
    if (containsIgnoringCase (shown, trimmed))
        return {};

    if (isOnOff (parameter))
    {
        // The on/off words a host's text entry takes besides the shown texts.
        static const juce::StringArray words { "on", "off", "yes", "no", "true", "false", "1", "0" };
        if (containsIgnoringCase (words, trimmed))
            return {};
        return "expected on or off";
    }

    if (startsWithNumber (trimmed))
        return {};

    if (isListed (parameter))
    {
        juce::StringArray choices;
        for (const auto& t : shown)
            if (! t.contains ("(reserved)"))
                choices.add (t);
        return "expected one of " + choices.joinIntoString (", ") + " or a number";
    }

    juce::StringArray words;
    for (const auto& t : shown)
        if (! startsWithNumber (t))
            words.add (t);
    return words.isEmpty() ? juce::String ("expected a number") : "expected a number or " + words.joinIntoString (", ");
}

juce::String currentText (juce::AudioProcessorParameter& parameter)
{
    return parameter.getText (parameter.getValue(), 256).trim();
}
} // namespace tamp::render
