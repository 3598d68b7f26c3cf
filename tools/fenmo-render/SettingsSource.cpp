/*
 * Builds the one-line description of a run's settings: sourceText names the starting point, and
 * describeSettings appends the --set texts or, when both are empty, falls back to a wording for
 * the defaults.
 */
#include "fenmo-render/SettingsSource.h"

namespace tamp::render
{
namespace
{
juce::String fileText (const juce::File& file, SettingsStyle style)
{
    return style == SettingsStyle::summary ? file.getFullPathName() : file.getFileName();
}

juce::String sourceText (const SettingsSource& source, SettingsStyle style)
{
    // The preset is tested first because it can come with a stateFile too; only the summary style
    // adds that file's path.
    if (source.presetName.isNotEmpty())
        return "preset " + source.presetName
               + (style == SettingsStyle::summary && source.stateFile ? " (" + fileText (*source.stateFile, style) + ")"
                                                                      : juce::String());
    if (source.stateFile)
        return "state " + fileText (*source.stateFile, style);
    return {};
}
} // namespace

juce::String describeSettings (const SettingsSource& source, const juce::StringArray& described, SettingsStyle style)
{
    const auto start = sourceText (source, style);
    const auto set = described.joinIntoString (", ");
    if (start.isEmpty())
        return set.isNotEmpty() ? set
                                : juce::String (style == SettingsStyle::summary ? "defaults" : "default settings");
    return set.isEmpty() ? start : start + ", then " + set;
}
} // namespace tamp::render
