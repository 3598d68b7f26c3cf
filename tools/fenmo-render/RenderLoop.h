#pragma once

#include "fenmo-render/AudioFiles.h"
#include "fenmo-render/OfflinePlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace tamp::render
{
/** How the host feeds the plug-in during one render. */
struct RenderPlan
{
    int latencySamples = 0; // reported by the plug-in
    int tailSamples = 0; // rendered after the input's end (the reported tail, or as --tail asks)
    bool compensateLatency = true;
    int maxBlockSize = 512;
    std::optional<juce::int64> randomBlockSeed; // block sizes 1 .. maxBlockSize when set

    /** Samples written: the input's length plus the tail, in either view. */
    juce::int64 outputLength (juce::int64 inputLength) const noexcept { return inputLength + tailSamples; }
};

/** Receives audio as it passes: numSamples samples of the first channels of audio from start. */
using AudioSink = std::function<bool (const juce::AudioBuffer<float>& audio, int start, int numSamples)>;

/** What the render reads and where its audio goes. */
struct RenderStreams
{
    InputSignal* input = nullptr;
    InputSignal* sidechain = nullptr; // fed to the "Sidechain" bus when set
    AudioSink onInput; // the input, once, sample 0 onwards
    AudioSink onOutput; // the output, sample 0 onwards
    std::function<void (double fraction)> onProgress;
    std::function<bool()> canStop; // after each block: true ends the render early (the tail has died away)
};

/** Runs the input through the prepared plug-in in host blocks, with the play head moving along.
    With latency compensation the host runs latency samples further and drops the first ones, so
    output sample n belongs to input sample n. Fails when a sink reports a write error. */
juce::Result renderOffline (juce::AudioProcessor& plugin, OfflinePlayHead& playHead, const RenderPlan& plan,
                            RenderStreams& streams);
} // namespace tamp::render
