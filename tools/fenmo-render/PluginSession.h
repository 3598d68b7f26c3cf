#pragma once

#include "fenmo-render/RenderOptions.h"
#include "fenmo-render/SettingText.h"
#include "fenmo-render/StateFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tamp::render
{
/** Fenmo.vst3 loaded the way a host loads it, set up for one offline render: bus layout, stored
    state, parameter settings, preparation and the latency the host ends up seeing. Every call
    runs on the message thread; failures come back as one-line reasons. */
class PluginSession
{
public:
    /** Loads the bundle and checks that it is Fenmo (name, maker and its parameters). */
    static juce::Result open (const juce::File& bundle, double sampleRate, int maxBlockSize,
                              std::unique_ptr<PluginSession>& result);

    ~PluginSession();

    /** Main bus in and out with mainChannels (1 or 2); the "Sidechain" bus with sidechainChannels
        (0 disables it). */
    juce::Result setLayout (int mainChannels, int sidechainChannels);

    /** Restores a stored state; a .vstpreset must have been saved by this plug-in class. */
    juce::Result restore (const StoredState& state);

    /** Applies --set settings in order: each text is read by the tool (units, words, choices,
        readSetting) and then parsed by the plug-in. Each is recorded in getApplied(); a value
        brought into range adds a warning that names the value applied. */
    juce::Result apply (const juce::Array<ParameterSetting>& settings);

    /** Sets one parameter as apply does, without recording it (the curves' mode steps). */
    juce::Result setText (const juce::String& id, const juce::String& text);

    /** The settings apply took, in order. */
    const juce::Array<AppliedSetting>& getApplied() const noexcept { return applied; }

    /** What apply changed beyond what was asked, one line each. */
    const juce::StringArray& getWarnings() const noexcept { return warnings; }

    /** Hands the settings over, prepares the plug-in for offline processing and reads the latency
        it reports. */
    void prepare();

    /** The latency the host sees, in samples (after prepare). */
    int getLatencySamples() const { return latencySamples; }

    /** The tail the host sees, in samples, rounded as the VST3 client reports it (after prepare). */
    int getTailSamples() const;

    /** "id = text" for each parameter given, with the text the plug-in now shows. */
    juce::StringArray describe (const juce::Array<ParameterSetting>& settings) const;

    /** Every parameter's ID and the text the plug-in shows, in layout order. */
    juce::StringPairArray parameterTexts() const;

    /** Every parameter: ID, host name and the text the plug-in shows. */
    juce::StringArray parameterTable() const;

    /** The current state as .vstpreset data. */
    juce::MemoryBlock presetData() const;

    juce::AudioPluginInstance& getPlugin() noexcept { return *plugin; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

private:
    PluginSession() = default;

    juce::Result setText (const juce::String& id, const juce::String& text, SettingReading& reading);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::PluginDescription description;
    double sampleRate = 0.0;
    int maxBlockSize = 0;
    int latencySamples = 0;
    juce::Array<AppliedSetting> applied;
    juce::StringArray warnings;
};
} // namespace tamp::render
