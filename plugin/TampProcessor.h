#pragma once

#include "dsp/DisplayFeed.h"
#include "dsp/DynamicsEngine.h"
#include "params/ParameterHandles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The plug-in's audio processor: parameters, engine, display feed, latency and stored state. */
class TampProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions, private juce::Timer
{
public:
    TampProcessor();
    ~TampProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    /** A host's own bypass where it has no bypass parameter to set (LV2's lv2:enabled port):
        the engine's bypass path, latency kept. Audio thread. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    void reset() override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    double getTailLengthSeconds() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    /** The framework's VST3 component asks here for interfaces of the processor's own: this one
        answers only tamp::processorAccessIid (ProcessorAccess.h) with itself. Any thread. */
    int32_t queryIAudioProcessor (const Steinberg::TUID iid, void** obj) override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool supportsMPE() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Debounces "lookahead", reports the implied latency and publishes factor and lookahead
        for the audio thread. Message thread (timer, or a state restored there with force). */
    void updateLatency (bool force);

    /** Sets the "value" of the PARAM child of tree with this id, appending the child if missing. */
    static void overrideStoredParam (juce::ValueTree& tree, const juce::String& paramId, double value);

    juce::AudioProcessorValueTreeState valueTreeState;

    /** Meters, duck state, block count and key history for the editor (written by the audio thread). */
    tamp::DisplayFeed displayFeed;

    /** The key bus delivered at least one channel in the last block. */
    std::atomic<bool> sidechainConnected { false };

    /** The editor's drawer state, owned here so that it is stored with the project. */
    std::atomic<bool> drawerOpen { false };
    std::atomic<int> drawerPage { 0 };

    /** For a host that connects the key per port (LV2, through the plug-in's guard): false
        while it leaves the key ports unconnected, which counts as no key, as a disabled key bus
        does (the key falls back to the main input). Audio thread, between blocks. */
    void setKeyPortsConnected (bool connected) noexcept { keyPortsConnected.store (connected); }

    /** The next block starts the signal afresh with its own settings as the starting ones:
        nothing glides or fades into them (a new or reactivated LV2 instance, whose host
        delivers its settings and bypass with the first block). Any thread. */
    void restartAtNextBlock() noexcept { restartPending.store (true); }

    /** The processor that createPluginFilter made last on the calling thread, once; null when
        there is none. The LV2 guard finds the instance the framework made for it this way. */
    static TampProcessor* takeCreatedOnThisThread() noexcept;

    /** Published for the audio thread by prepareToPlay and updateLatency. */
    int getPublishedOversamplingFactor() const noexcept { return oversamplingFactor.load(); }
    float getPublishedLookaheadMs() const noexcept { return appliedLookaheadMs.load(); }

private:
    void timerCallback() override;
    /** Reports samples to the host unless another thread is reporting at this moment (the
        host's activation on its own thread against the timer); false when it left the report
        to the timer's next run. Message thread or the thread of prepareToPlay; never waits. */
    bool reportLatency (int samples);
    /** The audio callback; hostBypassed adds the host's bypass to the "bypass" parameter. */
    void process (juce::AudioBuffer<float>& buffer, bool hostBypassed);

    /** Hands the engine the settings of this block, unless nothing they are made from changed
        since the last block. Audio thread. */
    void updateSettings (int numKeyChannels, bool hostBypassed) noexcept;

    const tamp::params::ParameterHandles parameterHandles;
    tamp::DynamicsEngine engine;
    // The raw values, lookahead, factor, key and host bypass the engine's settings were made of;
    // stale after prepareToPlay, which hands the engine settings of its own.
    std::array<float, tamp::params::ParameterHandles::count + 3> settingsInputs {};
    std::atomic<bool> settingsInputsStale { true };
    std::atomic<bool> keyPortsConnected { true };
    std::atomic<bool> restartPending { false };
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    std::atomic<int> oversamplingFactor { 2 };
    std::atomic<float> appliedLookaheadMs { 0.0f };
    std::atomic<double> preparedSampleRate { 44100.0 };
    // Held while one thread reports the latency: the framework's figure is a plain int.
    std::atomic<bool> latencyReporting { false };

    float lastLookaheadMs = 0.0f;
    // Timer runs without a change of "lookahead" after which a new lookahead is applied.
    static constexpr int lookaheadSettledTicks = 6;
    int lookaheadStableTicks = lookaheadSettledTicks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TampProcessor)
};
