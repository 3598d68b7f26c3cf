#pragma once

#include "fenmo-render/ParameterVocabulary.h"

namespace tamp::render
{
/** A --set text as fenmo-render reads it for one parameter, before the plug-in parses it. The
    plug-in's own parser knows only the parameter's unit ("2 s" would read as 2 ms), so the tool
    converts units itself and hands the plug-in a plain number in that unit. */
struct SettingReading
{
    juce::String error; // why the text cannot be used; empty when it can
    juce::String pluginText; // for the plug-in's own parser: a number in the parameter's unit or a shown text
    bool outOfRange = false; // the number lay outside the range; pluginText holds the nearer end
    juce::String valueText; // continuous parameters: pluginText's number with its unit, "20 Hz"
};

/** Reads text for the parameter of entry, whose shown texts (shownTexts) are given:
    - a continuous parameter takes a number with an optional unit of its kind (dB; :1; %; ms, s,
      µs or us; Hz, kHz or k), or a word it shows at an end of its range ("Off");
    - a choice takes one of its texts, ignoring case, and never a bare number (a position in the
      list is not what a user means); "oversampling" also takes its factor, 1x, 2x or 4x;
    - an on/off parameter takes on, off, yes, no, true, false, 1 or 0. */
SettingReading readSetting (const ParameterEntry& entry, const juce::String& text, const juce::StringArray& shown);

/** The range of a continuous parameter for messages, e.g. "-60 to 0 dB". */
juce::String rangeText (const ParameterEntry& entry);
} // namespace tamp::render
