#include "fenmo-render/RenderJob.h"

#include "fenmo-render/DemoSignal.h"
#include "fenmo-render/ParameterVocabulary.h"
#include "fenmo-render/ResampledSignal.h"
#include "host/HostLoader.h"

namespace tamp::render
{
namespace
{
constexpr double envelopeFrameSeconds = 0.005;

int frameSamples (double rate) { return std::max (1, juce::roundToInt (envelopeFrameSeconds * rate)); }
} // namespace

RenderJob::RenderJob (const RenderOptions& o, std::unique_ptr<InputSignal> in, const juce::File& target)
    : options (o),
      input (std::move (in)),
      outputFile (target),
      inputMeter (frameSamples (input->getSampleRate()), input->getLengthInSamples()),
      outputMeter (frameSamples (input->getSampleRate()), input->getLengthInSamples()),
      inputLoudness (input->getNumChannels(), input->getSampleRate()),
      outputLoudness (input->getNumChannels(), input->getSampleRate())
{
}

juce::Result RenderJob::open (const JobSetup& setup, const juce::File* inputFile, const juce::File* outputFile,
                              const juce::File* copyTarget, std::unique_ptr<RenderJob>& result)
{
    const auto& o = *setup.options;
    std::unique_ptr<InputSignal> input;
    if (inputFile != nullptr)
    {
        if (const auto r = InputSignal::open (*inputFile, "input", input); r.failed())
            return r;
    }
    else
        input = InputSignal::fromBuffer (makeDemoSignal (o.demoSampleRate), o.demoSampleRate, "demo");

    std::unique_ptr<RenderJob> job (
        new RenderJob (o, std::move (input), outputFile != nullptr ? *outputFile : juce::File()));
    job->inputName = inputFile != nullptr ? inputFile->getFullPathName() : juce::String ("built-in demo");
    const double rate = job->input->getSampleRate();
    if (o.sidechain)
    {
        if (const auto r = InputSignal::open (*o.sidechain, "sidechain", job->sidechain); r.failed())
            return r;
        if (const auto keyRate = job->sidechain->getSampleRate(); keyRate != rate)
        {
            std::unique_ptr<InputSignal> resampled;
            if (const auto r = resampleSignal (*job->sidechain, rate, resampled); r.failed())
                return r;
            job->sidechain = std::move (resampled);
            job->resampledKeyWarning = "the sidechain " + job->sidechain->getName() + " runs at " + formatHz (keyRate)
                                       + ", the input at " + formatHz (rate) + "; the key is resampled to "
                                       + formatHz (rate);
        }
    }
    if (outputFile != nullptr)
        if (const auto r = chooseOutputDepth (*outputFile, o.bits, job->input->getDepth(), job->depth); r.failed())
            return r;

    // The plug-in, set up as a host sets it up for a bounce.
    if (const auto r =
            PluginSession::open (o.plugin.value_or (host::defaultPluginBundle()), rate, o.blockSize, job->session);
        r.failed())
        return r;
    auto& session = *job->session;
    if (const auto r = session.setLayout (job->input->getNumChannels(),
                                          job->sidechain != nullptr ? job->sidechain->getNumChannels() : 0);
        r.failed())
        return r;
    if (setup.storedState != nullptr)
        if (const auto r = session.restore (*setup.storedState); r.failed())
            return juce::Result::fail (setup.stateName + ": " + r.getErrorMessage());
    if (const auto r = session.apply (o.settings); r.failed())
        return r;
    job->source = setup.source;
    job->warnings = session.getWarnings();
    job->warnings.addArray (job->keyWarnings());
    session.prepare();

    auto& plan = job->plan;
    plan.latencySamples = session.getLatencySamples();
    plan.tailSamples = session.getTailSamples();
    plan.compensateLatency = o.compensateLatency;
    plan.maxBlockSize = o.blockSize;
    plan.randomBlockSeed = o.randomBlockSeed;

    const int channels = job->input->getNumChannels();
    const auto length = job->input->getLengthInSamples();
    if (outputFile == nullptr)
    {
        result = std::move (job);
        return juce::Result::ok();
    }
    if (const auto r = OutputAudioFile::create (*outputFile, rate, channels, job->depth, plan.outputLength (length),
                                                job->outputAudio);
        r.failed())
        return r;
    if (copyTarget != nullptr)
    {
        SampleDepth copyDepth = SampleDepth::int24;
        if (const auto r = chooseOutputDepth (*copyTarget, o.bits, job->input->getDepth(), copyDepth); r.failed())
            return r;
        if (const auto r = OutputAudioFile::create (*copyTarget, rate, channels, copyDepth, length, job->inputCopy);
            r.failed())
            return r;
    }
    result = std::move (job);
    return juce::Result::ok();
}

juce::StringArray RenderJob::keyWarnings() const
{
    auto* extkey = findHostedParameter (session->getPlugin(), *findEntry ("extkey"));
    const bool externalKey = extkey->getValue() > 0.5f;
    if (sidechain == nullptr)
    {
        if (! externalKey)
            return {};
        return { "extkey is on but no sidechain is connected (--sidechain FILE); the compressor keys from the "
                 "main input" };
    }
    if (! externalKey)
        return { "the sidechain " + sidechain->getName()
                 + " is connected but extkey is off; the compressor keys from the main input (--set extkey=on "
                   "keys it from the sidechain)" };

    juce::StringArray result;
    if (resampledKeyWarning.isNotEmpty())
        result.add (resampledKeyWarning);
    if (sidechain->getLengthInSamples() < input->getLengthInSamples())
    {
        const auto keySeconds = juce::String (sidechain->getLengthInSeconds(), 2) + " s";
        result.add ("the sidechain " + sidechain->getName() + " lasts " + keySeconds + ", the input " + input->getName()
                    + " " + juce::String (input->getLengthInSeconds(), 2) + " s; after " + keySeconds
                    + " the key is silence");
    }
    return result;
}

juce::Result RenderJob::render (const std::function<void (double)>& onProgress)
{
    const int channels = input->getNumChannels();
    RenderStreams streams;
    streams.input = input.get();
    streams.sidechain = sidechain.get();
    streams.onInput = [&] (const juce::AudioBuffer<float>& audio, int start, int n)
    {
        inputMeter.add (audio, channels, start, n);
        inputLoudness.add (audio, start, n);
        return inputCopy == nullptr || inputCopy->write (audio, start, n);
    };
    streams.onOutput = [&] (const juce::AudioBuffer<float>& audio, int start, int n)
    {
        outputMeter.add (audio, channels, start, n);
        outputLoudness.add (audio, start, n);
        return outputAudio->write (audio, start, n);
    };
    streams.onProgress = [&] (double fraction)
    {
        done.store (fraction);
        if (onProgress)
            onProgress (fraction);
    };

    OfflinePlayHead playHead (options.bpm, options.beatsPerBar, options.beatUnit, options.startBeat,
                              input->getSampleRate());
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    const auto rendered = renderOffline (session->getPlugin(), playHead, plan, streams);
    renderSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001;
    done.store (1.0);
    if (rendered.failed())
        return juce::Result::fail (rendered.getErrorMessage() + " (" + outputFile.getFullPathName() + ")");
    return juce::Result::ok();
}

juce::Result RenderJob::commit()
{
    if (const auto r = outputAudio->commit(); r.failed())
        return r;
    if (inputCopy != nullptr)
        return inputCopy->commit();
    return juce::Result::ok();
}

RenderReport RenderJob::report (const juce::StringArray& written) const
{
    RenderReport report;
    report.inputName = inputName;
    report.outputPath = outputFile.getFullPathName();
    const auto extension = outputFile.getFileExtension().fromFirstOccurrenceOf (".", false, false);
    const bool hasDepth = extensionHasDepth (extension);
    const auto container = outputAudio != nullptr ? outputAudio->getFormatName() : extension.toUpperCase();
    report.outputFormat = (hasDepth ? depthDescription (depth) + " " : juce::String()) + container;
    report.sampleRate = input->getSampleRate();
    report.channels = input->getNumChannels();
    report.inputLength = input->getLengthInSamples();
    report.outputLength = plan.outputLength (report.inputLength);
    report.settings = session->describe (options.settings);
    report.source = source;
    report.applied = session->getApplied();
    report.warnings = warnings;
    report.parameterTexts = session->parameterTexts();
    report.input = &inputMeter;
    report.output = &outputMeter;
    report.inputLoudness = inputLoudness.result();
    report.outputLoudness = outputLoudness.result();
    report.latencySamples = plan.latencySamples;
    report.latencyCompensated = plan.compensateLatency;
    report.tailSamples = plan.tailSamples;
    report.renderSeconds = renderSeconds;
    report.integerOutput = hasDepth && depth != SampleDepth::float32;
    report.written = written;
    return report;
}
} // namespace tamp::render
