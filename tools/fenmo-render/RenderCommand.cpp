#include "fenmo-render/RenderCommand.h"

#include "fenmo-render/AudioFiles.h"
#include "fenmo-render/DemoSignal.h"
#include "fenmo-render/LevelPlot.h"
#include "fenmo-render/ParameterVocabulary.h"
#include "fenmo-render/PluginSession.h"
#include "fenmo-render/ProgressBar.h"
#include "fenmo-render/RenderLoop.h"
#include "fenmo-render/RenderSummary.h"
#include "host/HostLoader.h"

#include <iostream>

namespace tamp::render
{
namespace
{
constexpr double envelopeFrameSeconds = 0.005;

int fail (const juce::String& message)
{
    std::cerr << "fenmo-render: error: " << message << std::endl;
    return exitFailed;
}

/** Every file the run writes, so that no two of them, nor the inputs, are the same file. */
struct Outputs
{
    juce::Array<juce::File> files;
    juce::String problem;

    void add (const juce::File& file, const juce::Array<juce::File>& inputs, const juce::String& role)
    {
        if (problem.isNotEmpty())
            return;
        if (inputs.contains (file))
            problem = role + " " + file.getFullPathName() + " would overwrite an input";
        else if (files.contains (file))
            problem = role + " " + file.getFullPathName() + " is named twice";
        else if (const auto p = checkWritableTarget (file); p.isNotEmpty())
            problem = p;
        files.add (file);
    }
};

juce::String settingsText (const juce::StringArray& described)
{
    return described.isEmpty() ? juce::String ("default settings") : described.joinIntoString (", ");
}
} // namespace

int runRenderCommand (const juce::StringArray& arguments)
{
    const auto parsed = parseCommandLine (arguments);
    if (parsed.error.isNotEmpty())
    {
        std::cerr << "fenmo-render: " << parsed.error << std::endl;
        return exitBadUsage;
    }
    const auto& o = parsed.options;
    if (o.showHelp)
    {
        std::cout << helpText();
        return exitOk;
    }

    // Everything that can be checked without the plug-in is checked first.
    for (const auto& setting : o.settings)
        if (findEntry (setting.id) == nullptr)
            return fail ("unknown parameter ID \"" + setting.id + "\"; valid IDs: " + allIdsText());

    std::unique_ptr<InputSignal> input;
    if (o.input)
    {
        if (const auto r = InputSignal::open (*o.input, "input", input); r.failed())
            return fail (r.getErrorMessage());
    }
    else
        input = InputSignal::fromBuffer (makeDemoSignal (o.demoSampleRate), o.demoSampleRate, "demo");

    std::unique_ptr<InputSignal> sidechain;
    if (o.sidechain)
    {
        if (const auto r = InputSignal::open (*o.sidechain, "sidechain", sidechain); r.failed())
            return fail (r.getErrorMessage());
        if (sidechain->getSampleRate() != input->getSampleRate())
            return fail ("the sidechain file runs at " + juce::String (sidechain->getSampleRate())
                         + " Hz, the input at " + juce::String (input->getSampleRate()) + " Hz; they must match");
    }

    StoredState storedState;
    if (o.stateIn)
        if (const auto r = readStateFile (*o.stateIn, storedState); r.failed())
            return fail (r.getErrorMessage());

    const auto outputFile = o.outputFile();
    juce::Array<juce::File> inputs;
    for (const auto* f : { &o.input, &o.sidechain, &o.stateIn })
        if (*f)
            inputs.add (**f);
    Outputs outputs;
    if (! o.listParameters)
    {
        outputs.add (outputFile, inputs, "output");
        if (o.plot)
        {
            if (! o.plot->hasFileExtension ("png"))
                return fail ("the plot " + o.plot->getFullPathName() + " must end in .png");
            outputs.add (*o.plot, inputs, "plot");
        }
        if (o.inputCopy)
            outputs.add (*o.inputCopy, inputs, "input copy");
    }
    if (o.stateOut)
        outputs.add (*o.stateOut, inputs, "state file");
    if (outputs.problem.isNotEmpty())
        return fail (outputs.problem);

    // The plug-in, set up as a host sets it up for a bounce.
    const double rate = input->getSampleRate();
    std::unique_ptr<PluginSession> session;
    if (const auto r = PluginSession::open (o.plugin.value_or (host::builtPluginBundle()), rate, o.blockSize, session);
        r.failed())
        return fail (r.getErrorMessage());
    if (const auto r = session->setLayout (input->getNumChannels(), sidechain ? sidechain->getNumChannels() : 0);
        r.failed())
        return fail (r.getErrorMessage());
    if (o.stateIn)
        if (const auto r = session->restore (storedState); r.failed())
            return fail (o.stateIn->getFullPathName() + ": " + r.getErrorMessage());
    if (const auto r = session->apply (o.settings); r.failed())
        return fail (r.getErrorMessage());
    session->prepare();

    // The state as the settings left it, taken before any audio runs.
    const auto preset = o.stateOut ? session->presetData() : juce::MemoryBlock();
    if (o.stateOut && preset.isEmpty())
        return fail ("the plug-in gave no state to save");

    if (o.listParameters)
    {
        if (o.stateOut)
            if (const auto r = writeFileAtomically (*o.stateOut, preset); r.failed())
                return fail (r.getErrorMessage());
        std::cout << session->parameterTable().joinIntoString ("\n") << "\n";
        std::cout << "latency " << session->getLatencySamples() << " samples, tail " << session->getTailSamples()
                  << " samples at " << rate << " Hz" << std::endl;
        return exitOk;
    }

    RenderPlan plan;
    plan.latencySamples = session->getLatencySamples();
    plan.tailSamples = session->getTailSamples();
    plan.compensateLatency = o.compensateLatency;
    plan.maxBlockSize = o.blockSize;
    plan.randomBlockSeed = o.randomBlockSeed;

    const int channels = input->getNumChannels();
    std::unique_ptr<OutputAudioFile> outputAudio, inputCopy;
    if (const auto r = OutputAudioFile::create (outputFile, rate, channels, o.floatOutput, outputAudio); r.failed())
        return fail (r.getErrorMessage());
    if (o.inputCopy)
        if (const auto r = OutputAudioFile::create (*o.inputCopy, rate, channels, o.floatOutput, inputCopy); r.failed())
            return fail (r.getErrorMessage());

    const int frameSamples = std::max (1, juce::roundToInt (envelopeFrameSeconds * rate));
    LevelMeter inputMeter (frameSamples, input->getLengthInSamples());
    LevelMeter outputMeter (frameSamples, input->getLengthInSamples());
    ProgressBar progress (! o.quiet);

    RenderStreams streams;
    streams.input = input.get();
    streams.sidechain = sidechain.get();
    streams.onInput = [&] (const juce::AudioBuffer<float>& audio, int start, int n)
    {
        inputMeter.add (audio, channels, start, n);
        return inputCopy == nullptr || inputCopy->write (audio, start, n);
    };
    streams.onOutput = [&] (const juce::AudioBuffer<float>& audio, int start, int n)
    {
        outputMeter.add (audio, channels, start, n);
        return outputAudio->write (audio, start, n);
    };
    streams.onProgress = [&] (double fraction) { progress.update (fraction); };

    OfflinePlayHead playHead (o.bpm, o.beatsPerBar, o.beatUnit, o.startBeat, rate);
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    const auto rendered = renderOffline (session->getPlugin(), playHead, plan, streams);
    const double renderSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001;
    progress.finish();
    if (rendered.failed())
        return fail (rendered.getErrorMessage() + " (" + outputFile.getFullPathName() + ")");

    // Everything is complete in temporary files; now they take their names.
    juce::StringArray written;
    const auto described = session->describe (o.settings);
    if (const auto r = outputAudio->commit(); r.failed())
        return fail (r.getErrorMessage());
    if (inputCopy != nullptr)
    {
        if (const auto r = inputCopy->commit(); r.failed())
            return fail (r.getErrorMessage());
        written.add (o.inputCopy->getFullPathName() + " (input)");
    }
    if (o.plot)
    {
        PlotLabels labels;
        labels.title = "Fenmo   " + input->getName() + "  ->  " + outputFile.getFileName();
        labels.subtitle = settingsText (described) + "   |   latency " + juce::String (plan.latencySamples) + " samples"
                          + (o.compensateLatency ? " (compensated)" : " (not compensated)") + "   |   tail "
                          + juce::String (plan.tailSamples / rate, 2) + " s";
        if (const auto r = writeLevelPlot (*o.plot, inputMeter, outputMeter, rate, labels); r.failed())
            return fail (r.getErrorMessage());
        written.add (o.plot->getFullPathName() + " (plot)");
    }
    if (o.stateOut)
    {
        if (const auto r = writeFileAtomically (*o.stateOut, preset); r.failed())
            return fail (r.getErrorMessage());
        written.add (o.stateOut->getFullPathName() + " (state)");
    }

    if (! o.quiet)
    {
        RenderReport report;
        report.inputName = o.input ? o.input->getFullPathName() : juce::String ("built-in demo");
        report.outputPath = outputFile.getFullPathName();
        report.sampleRate = rate;
        report.channels = channels;
        report.inputLength = input->getLengthInSamples();
        report.outputLength = plan.outputLength (report.inputLength);
        report.settings = described;
        report.input = &inputMeter;
        report.output = &outputMeter;
        report.latencySamples = plan.latencySamples;
        report.latencyCompensated = o.compensateLatency;
        report.tailSamples = plan.tailSamples;
        report.renderSeconds = renderSeconds;
        report.integerOutput = ! o.floatOutput;
        report.written = written;
        std::cout << formatSummary (report) << std::flush;
    }
    return exitOk;
}
} // namespace tamp::render
