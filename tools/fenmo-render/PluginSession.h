#pragma once

#include "fenmo-render/RenderOptions.h"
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

    /** Applies --set settings in order; each text is checked and then parsed by the plug-in. */
    juce::Result apply (const juce::Array<ParameterSetting>& settings);

    /** Hands the settings over, prepares the plug-in for offline processing and waits until the
        latency it reports has settled. */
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

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::PluginDescription description;
    double sampleRate = 0.0;
    int maxBlockSize = 0;
    int latencySamples = 0;
};
} // namespace tamp::render
