/*
 * Wraps one loaded plug-in instance from loading to release. A session leaves open only after its
 * identity and its whole parameter list have been checked, and the later methods lean on that when
 * they dereference a looked-up parameter without a null test. Callers go through setLayout,
 * restore, apply and prepare in that order: a stored state would otherwise replace the settings,
 * and the latency is read only in prepare. Setting texts reach the plug-in through the private
 * setText; apply adds the record and the range warnings on top of it.
 */
#include "fenmo-render/PluginSession.h"

#include "fenmo-render/ParameterVocabulary.h"
#include "host/HostLoader.h"

namespace tamp::render
{
namespace
{
// A count of 0 becomes the disabled set, which is how setLayout turns the sidechain bus off.
juce::AudioChannelSet channelSet (int channels)
{
    if (channels == 1)
        return juce::AudioChannelSet::mono();
    if (channels == 2)
        return juce::AudioChannelSet::stereo();
    return juce::AudioChannelSet::disabled();
}
} // namespace

PluginSession::~PluginSession()
{
    // plugin is still null when open gives up on a bundle that did not load, because the session
    // object is created before the load.
    if (plugin != nullptr)
        plugin->releaseResources();
}

juce::Result PluginSession::open (const juce::File& bundle, double rate, int blockSize,
                                  std::unique_ptr<PluginSession>& result)
{
    const auto path = bundle.getFullPathName();
    if (! bundle.exists())
        return juce::Result::fail ("plug-in not found: " + path);

    std::unique_ptr<PluginSession> session (new PluginSession());
    juce::String error;
    session->plugin = host::loadPlugin (bundle, rate, blockSize, error, &session->description);
    if (session->plugin == nullptr)
        return juce::Result::fail ("cannot load the plug-in " + path + ": "
                                   + (error.isNotEmpty() ? error : juce::String ("not a VST3 plug-in")));

    const auto& d = session->description;
    if (d.name != "Fenmo" || d.manufacturerName != "Corvane")
        return juce::Result::fail (path + " is not Fenmo: it is \"" + d.name + "\" by \"" + d.manufacturerName + "\"");
    // Every entry of the vocabulary must exist here, since describe, parameterTexts,
    // parameterTable and setText dereference findHostedParameter's result. A new entry therefore
    // makes this tool refuse plug-in builds that lack the parameter.
    for (const auto& entry : parameterEntries())
        if (findHostedParameter (*session->plugin, entry) == nullptr)
            return juce::Result::fail (path + " is not a Fenmo this tool knows: it has no parameter \"" + entry.hostName
                                       + "\"");

    session->sampleRate = rate;
    session->maxBlockSize = blockSize;
    // Assigned last, so a failed open leaves the caller's pointer as it was.
    result = std::move (session);
    return juce::Result::ok();
}

juce::Result PluginSession::setLayout (int mainChannels, int sidechainChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet (mainChannels));
    layout.outputBuses.add (channelSet (mainChannels));
    // With a second input bus the layout must list it even when unused, so 0 sidechain channels
    // adds a disabled set instead of leaving the bus out. Without one, only a request for a
    // sidechain is an error.
    if (plugin->getBusCount (true) >= 2)
        layout.inputBuses.add (channelSet (sidechainChannels));
    else if (sidechainChannels > 0)
        return juce::Result::fail ("the plug-in has no sidechain bus");

    if (! plugin->setBusesLayout (layout))
        return juce::Result::fail (
            "the plug-in does not accept " + channelSet (mainChannels).getDescription() + " audio"
            + (sidechainChannels > 0 ? " with a " + channelSet (sidechainChannels).getDescription() + " sidechain"
                                     : juce::String()));
    return juce::Result::ok();
}

juce::Result PluginSession::restore (const StoredState& state)
{
    if (state.presetClassId.isNotEmpty())
    {
        // The plug-in's own class ID is read from a preset it saves now. When that yields no ID
        // the comparison is skipped and the state is restored unchecked.
        const auto own = presetClassId (presetData());
        if (own.isNotEmpty() && own != state.presetClassId)
            return juce::Result::fail ("the state file is a preset of another plug-in (class " + state.presetClassId
                                       + ")");
    }
    host::restoreComponentState (*plugin, state.componentState);
    return juce::Result::ok();
}

juce::Result PluginSession::apply (const juce::Array<ParameterSetting>& settings)
{
    for (const auto& setting : settings)
    {
        // The first setting that fails ends the loop; those before it stay set and recorded.
        // Success also means the ID is known, so entry below cannot be null.
        SettingReading reading;
        if (const auto r = setText (setting.id, setting.text, reading); r.failed())
            return r;
        const auto* entry = findEntry (setting.id);
        const auto shown = currentText (*findHostedParameter (*plugin, *entry));
        applied.add ({ entry->id, setting.text.trim(), shown });
        // A word such as "Off" shown for the end gets its number too.
        const bool showsNumber = shown.containsAnyOf ("0123456789");
        if (reading.outOfRange)
            warnings.add (juce::String (entry->id) + "=" + setting.text.trim() + " is outside its range ("
                          + rangeText (*entry) + "); set to " + shown
                          + (showsNumber ? juce::String() : " (" + reading.valueText + ")"));
    }
    return juce::Result::ok();
}

juce::Result PluginSession::setText (const juce::String& id, const juce::String& text)
{
    SettingReading reading;
    return setText (id, text, reading);
}

juce::Result PluginSession::setText (const juce::String& id, const juce::String& text, SettingReading& reading)
{
    const auto* entry = findEntry (id);
    if (entry == nullptr)
        return juce::Result::fail ("unknown parameter ID \"" + id + "\"; valid IDs: " + allIdsText());
    auto* parameter = findHostedParameter (*plugin, *entry);
    reading = readSetting (*entry, text, shownTexts (*parameter));
    if (reading.error.isNotEmpty())
        return juce::Result::fail ("cannot set " + juce::String (entry->id) + " to \"" + text + "\": " + reading.error);
    // The text takes two steps: readSetting turns the user's wording into pluginText, and the
    // plug-in's own parser turns that into the normalised 0 to 1 value.
    parameter->setValueNotifyingHost (parameter->getValueForText (reading.pluginText));

    // A choice is handed over by its own text, which the plug-in must show back.
    const bool byText =
        entry->kind == ValueKind::choice || entry->kind == ValueKind::quality || entry->kind == ValueKind::onOff;
    // Numeric kinds are exempt because the plug-in may show a number in another form than the one
    // it was given.
    if (byText && currentText (*parameter) != reading.pluginText)
        return juce::Result::fail ("cannot set " + juce::String (entry->id) + " to \"" + text
                                   + "\": the plug-in shows \"" + currentText (*parameter) + "\" for \""
                                   + reading.pluginText + "\"");
    return juce::Result::ok();
}

void PluginSession::prepare()
{
    // The order matters: pending parameter changes and the offline flag go in before
    // prepareToPlay, and the latency is asked for after it. Releasing first lets prepare be called
    // again on the same session, as the curve command does for each mode.
    host::flushParameterChanges (*plugin);
    plugin->setNonRealtime (true);
    plugin->releaseResources();
    plugin->prepareToPlay (sampleRate, maxBlockSize);
    // Asked straight from the plug-in: waiting for JUCE's host to hear of it costs 0.2 s a file.
    latencySamples = host::askLatencySamples (*plugin);
    if (latencySamples < 0)
        latencySamples = host::settleLatency (*plugin);
}

int PluginSession::getTailSamples() const
{
    const double seconds = plugin->getTailLengthSeconds();
    // An endless tail counts as none, as rounding infinity to an int has no meaning. A tail of
    // 0.25 s at 48000 Hz gives 12000 samples.
    if (! std::isfinite (seconds) || seconds <= 0.0)
        return 0;
    return static_cast<int> (std::lround (seconds * sampleRate));
}

juce::StringArray PluginSession::describe (const juce::Array<ParameterSetting>& settings) const
{
    juce::StringArray lines;
    for (const auto& setting : settings)
        if (const auto* entry = findEntry (setting.id))
        {
            const auto line = juce::String (entry->id) + " = " + currentText (*findHostedParameter (*plugin, *entry));
            // The text is the current one, so a parameter set twice gives the same line twice;
            // removing the earlier line keeps one, at the place of the last setting.
            lines.removeString (line);
            lines.add (line);
        }
    return lines;
}

juce::StringPairArray PluginSession::parameterTexts() const
{
    juce::StringPairArray texts;
    for (const auto& entry : parameterEntries())
        texts.set (entry.id, currentText (*findHostedParameter (*plugin, entry)));
    return texts;
}

juce::StringArray PluginSession::parameterTable() const
{
    juce::StringArray lines;
    lines.add (juce::String ("ID").paddedRight (' ', 14) + juce::String ("name").paddedRight (' ', 20) + "value");
    for (const auto& entry : parameterEntries())
        lines.add (juce::String (entry.id).paddedRight (' ', 14) + juce::String (entry.hostName).paddedRight (' ', 20)
                   + currentText (*findHostedParameter (*plugin, entry)));
    return lines;
}

juce::MemoryBlock PluginSession::presetData() const { return host::savePresetData (*plugin); }
} // namespace tamp::render
