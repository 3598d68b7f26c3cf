#pragma once

#include "fenmo-render/AudioFiles.h"
#include "fenmo-render/LevelMeter.h"
#include "fenmo-render/LoudnessMeter.h"
#include "fenmo-render/OutputTap.h"
#include "fenmo-render/PluginSession.h"
#include "fenmo-render/RenderLoop.h"
#include "fenmo-render/RenderSummary.h"
#include "fenmo-render/SettingsSource.h"

#include <atomic>

namespace tamp::render
{
/** What every render of one call shares: the options and the stored state they start from. */
struct JobSetup
{
    const RenderOptions* options = nullptr;
    const StoredState* storedState = nullptr; // null: the plug-in's defaults
    juce::String stateName; // the stored state's file, for messages
    SettingsSource source; // where the settings start, for the reports
};

/** One input rendered into one output file through its own plug-in instance. open and commit run
    on the message thread; render may run on any thread, so that several jobs render at once. */
class RenderJob
{
public:
    /** Opens the input (the built-in demo when inputFile is null), the sidechain, the plug-in set
        up with the settings, and, unless outputFile is null, the output files (output, and the
        input copy when copyTarget is set) as temporary files. */
    static juce::Result open (const JobSetup& setup, const juce::File* inputFile, const juce::File* outputFile,
                              const juce::File* copyTarget, std::unique_ptr<RenderJob>& result);

    /** Runs the input through the plug-in into the temporary files, measuring as it goes;
        onProgress (optional) is called on the rendering thread with the fraction done. */
    juce::Result render (const std::function<void (double)>& onProgress = {});

    /** Moves the finished files onto their names. */
    juce::Result commit();

    /** The figures of the finished render; written lists the extra files to mention. */
    RenderReport report (const juce::StringArray& written) const;

    /** What the render does differently from what was asked, one line each: values brought into
        range, a key that is missing, unused, short or resampled. */
    const juce::StringArray& getWarnings() const noexcept { return warnings; }

    /** What the render itself found, after render: clipping, non-finite input samples. */
    const juce::StringArray& getRenderWarnings() const noexcept { return renderWarnings; }

    /** 0..1 of the render done; any thread. */
    double progress() const noexcept { return done.load(); }

    PluginSession& getSession() noexcept { return *session; }
    const InputSignal& getInput() const noexcept { return *input; }
    const LevelMeter& getInputMeter() const noexcept { return inputMeter; }
    const LevelMeter& getOutputMeter() const noexcept { return outputMeter; }
    const RenderPlan& getPlan() const noexcept { return plan; }
    const juce::File& getOutputFile() const noexcept { return outputFile; }

private:
    RenderJob (const RenderOptions& options, std::unique_ptr<InputSignal> input, const juce::File& outputFile);

    /** Warnings about the key: extkey on without a sidechain, a sidechain not used or shorter
        than the input. After the settings are applied. */
    juce::StringArray keyWarnings() const;

    /** What clipped, and by how much, for the warning or the failure. */
    juce::String clippingText() const;

    const RenderOptions& options;
    std::unique_ptr<InputSignal> input, sidechain;
    std::unique_ptr<PluginSession> session;
    std::unique_ptr<OutputAudioFile> outputAudio, inputCopy;
    juce::File outputFile;
    juce::String inputName;
    SettingsSource source;
    juce::StringArray warnings, renderWarnings;
    juce::String depthChange; // how the output's depth differs from the input's, unless asked for
    int reportedTailSamples = 0;
    std::unique_ptr<OutputTap> tap;
    juce::String resampledKeyWarning; // set when the sidechain's rate was not the input's
    SampleDepth depth = SampleDepth::int24;
    RenderPlan plan;
    LevelMeter inputMeter, outputMeter;
    std::unique_ptr<LoudnessMeter> inputLoudness, outputLoudness; // made by render, on its thread
    double renderSeconds = 0.0;
    std::atomic<double> done { 0.0 };
};
} // namespace tamp::render
