/*
 * Takes one input, or the built-in demo, through the plug-in and into its files. open loads the
 * signals, sets up and prepares a PluginSession, works out the latency and tail into plan and
 * creates the output files. render streams the audio: the input goes to its meters and the
 * optional copy, the output through an OutputTap to its meters and the output file. The files take
 * their final names only in commit, which belongs after a successful render. report gathers the
 * figures of all these steps and can also be called before rendering, with the planned length.
 */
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
constexpr double autoTailQuietSeconds = 0.2;

// At 48000 Hz a frame is 240 samples. The lower bound of 1 keeps a very low rate from giving an
// empty frame.
int frameSamples (double rate) { return std::max (1, juce::roundToInt (envelopeFrameSeconds * rate)); }
} // namespace

// The meters read the signal through the member, as the parameter is empty once moved from.
// Members are initialised in declaration order, so input must stay declared ahead of both meters.
// outputMeter starts at 0 here only for now: open replaces it when the latency is known.
RenderJob::RenderJob (const RenderOptions& o, std::unique_ptr<InputSignal> in, const juce::File& target)
    : options (o),
      input (std::move (in)),
      outputFile (target),
      inputMeter (frameSamples (input->getSampleRate()), 0, input->getLengthInSamples()),
      outputMeter (frameSamples (input->getSampleRate()), 0, input->getLengthInSamples())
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
        // keyRate is kept because the sidechain is replaced by its resampled version before the
        // warning is put together. The text is stored instead of reported, since it matters only
        // if the compressor really keys from the sidechain.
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
    {
        if (const auto r = chooseOutputDepth (*outputFile, o.bits, job->input->getDepth(), job->depth); r.failed())
            return r;
        const auto own = job->input->getDepthText();
        const auto extension = outputFile->getFileExtension().fromFirstOccurrenceOf (".", false, false);
        // A note is made only when the depth changed without being asked for: no --bits, an input
        // with a known depth, and a format that has a choice of depth.
        if (! o.bits && own.isNotEmpty() && extensionHasDepth (extension) && own != depthDescription (job->depth))
            job->depthChange = "the input's " + own + " samples are written as " + depthDescription (job->depth);
    }

    // The plug-in, set up as a host sets it up for a bounce.
    if (const auto r =
            PluginSession::open (o.plugin.value_or (host::defaultPluginBundle()), rate, o.blockSize, job->session);
        r.failed())
        return r;
    // Layout, state, settings and prepare follow in this order: settings override the state, and
    // the latency and tail are read from the plug-in as finally configured.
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
    // Needs the settings in place, as it looks at the current value of extkey.
    job->warnings.addArray (job->keyWarnings());
    session.prepare();

    auto& plan = job->plan;
    plan.latencySamples = session.getLatencySamples();
    job->reportedTailSamples = session.getTailSamples();
    // An asked-for length counts from the end of what answers the input, which the raw host view
    // delays by the latency.
    const int rawDelay = o.compensateLatency ? 0 : plan.latencySamples;
    // With 480 samples of latency at 48000 Hz, a tail of 0.5 s becomes 24000 samples when
    // compensated and 24480 when not. Even with the tail off the raw view keeps 480, or the end of
    // the input would be cut. The automatic mode takes the plug-in's reported tail as it is.
    plan.tailSamples = o.tail == TailMode::off       ? rawDelay
                       : o.tail == TailMode::seconds ? rawDelay + static_cast<int> (std::lround (o.tailSeconds * rate))
                                                     : job->reportedTailSamples;
    plan.compensateLatency = o.compensateLatency;
    plan.maxBlockSize = o.blockSize;
    plan.randomBlockSeed = o.randomBlockSeed;

    const int channels = job->input->getNumChannels();
    const auto length = job->input->getLengthInSamples();
    // The output's figures cover the samples that answer the input's; the peaks cover the tail too.
    const auto spanStart = o.compensateLatency ? 0 : plan.latencySamples;
    job->outputMeter = LevelMeter (frameSamples (rate), spanStart, length);
    // The case of listing parameters: the session is prepared, so latency and tail can be read,
    // and no file is created.
    if (outputFile == nullptr)
    {
        result = std::move (job);
        return juce::Result::ok();
    }
    // A measured-only job leaves outputAudio null, which render and commit take as nothing to
    // write.
    if (! o.measureOnly)
        if (const auto r = OutputAudioFile::create (*outputFile, rate, channels, job->depth, plan.outputLength (length),
                                                    job->outputAudio);
            r.failed())
            return r;
    if (copyTarget != nullptr)
    {
        // The copy's depth is chosen for its own file type and may differ from the output's. Its
        // length is the input's alone, with no tail.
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

// Compares the extkey parameter with whether a sidechain is present. If the two disagree, the
// single warning says that the main input is the key; notes on resampling and length appear only
// when the sidechain is in use.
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
    // Sample counts can be compared directly because open has brought the sidechain to the input's
    // rate. Equal lengths give no warning.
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
    const double rate = input->getSampleRate();
    // Made here, so that the set-up of their filters runs on the rendering thread, in parallel.
    inputLoudness = std::make_unique<LoudnessMeter> (channels, rate);
    outputLoudness = std::make_unique<LoudnessMeter> (channels, rate, plan.compensateLatency ? 0 : plan.latencySamples,
                                                      input->getLengthInSamples());
    RenderStreams streams;
    streams.input = input.get();
    streams.sidechain = sidechain.get();
    // The result is that of the copy's write; with no copy asked for it counts as success.
    streams.onInput = [&] (const juce::AudioBuffer<float>& audio, int start, int n)
    {
        inputMeter.add (audio, channels, start, n);
        inputLoudness->add (audio, start, n);
        return inputCopy == nullptr || inputCopy->write (audio, start, n);
    };
    const auto spanStart = plan.compensateLatency ? 0 : plan.latencySamples;
    // The first output sample past those that answer the input. For 480000 samples of input and
    // 480 of latency it is 480000 when compensated and 480480 when not.
    const auto tailStart = spanStart + input->getLengthInSamples();
    const bool integer = extensionHasDepth (outputFile.getFileExtension().fromFirstOccurrenceOf (".", false, false))
                         && depth != SampleDepth::float32;
    const auto outputLength = plan.outputLength (input->getLengthInSamples());
    // Only an automatic tail passes a count here, the planned samples beyond tailStart: 492000
    // planned with tailStart at 480000 gives 12000. The maximum keeps it from going negative when
    // the plan ends sooner.
    const int held = options.tail == TailMode::automatic
                         ? static_cast<int> (std::max<juce::int64> (0, outputLength - tailStart))
                         : 0;
    // The tap gets two receivers, one for the meters and one for the file. They capture this and
    // copies because tap is a member and outlives this call, unlike the callbacks in streams,
    // which may refer to locals.
    tap = std::make_unique<OutputTap> (
        channels, integer ? bitsOf (depth) : 0, tailStart, held,
        [this, channels] (const juce::AudioBuffer<float>& audio, int start, int n)
        {
            outputMeter.add (audio, channels, start, n);
            outputLoudness->add (audio, start, n);
            return true;
        },
        [this] (const juce::AudioBuffer<float>& audio, int start, int n)
        { return outputAudio == nullptr || outputAudio->write (audio, start, n); });
    streams.onOutput = [this] (const juce::AudioBuffer<float>& audio, int start, int n)
    { return tap->add (audio, start, n); };
    // An automatic tail stops once the output has stayed below -120 dBFS for a while: with the input
    // over, what follows is the decay of the filters, which does not come back.
    const int quietSamples = static_cast<int> (std::lround (autoTailQuietSeconds * input->getSampleRate()));
    streams.canStop = [this, quietSamples] { return tap->tailHasEnded (quietSamples); };
    streams.onProgress = [&] (double fraction)
    {
        done.store (fraction);
        if (onProgress)
            onProgress (fraction);
    };

    OfflinePlayHead playHead (options.bpm, options.beatsPerBar, options.beatUnit, options.startBeat,
                              input->getSampleRate());
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    auto rendered = renderOffline (session->getPlugin(), playHead, plan, streams);
    // The wording matters: the block below looks for messages that start with "cannot write" and
    // adds the output path to them.
    if (rendered.wasOk() && ! tap->finish())
        rendered = juce::Result::fail ("cannot write the output");
    renderSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001;
    // Set on failure and after a tail that stopped early too, so the stored progress ends at 1 in
    // every case.
    done.store (1.0);
    if (rendered.failed())
        return rendered.getErrorMessage().startsWith ("cannot write")
                   ? juce::Result::fail (rendered.getErrorMessage() + " (" + outputFile.getFullPathName() + ")")
                   : rendered;

    for (const auto* signal : { input.get(), sidechain.get() })
        if (signal != nullptr && signal->getNonFiniteCount() > 0)
            renderWarnings.add (signal->nonFiniteWarning());
    // With --on-clip fail the job returns an error before anyone calls commit, so the finished
    // audio does not take its final name. Otherwise clipping is only a warning.
    if (const auto clipped = tap->getClippedSamples(); clipped > 0)
    {
        const auto text = clippingText();
        if (options.onClip == ClipAction::fail)
            return juce::Result::fail (text + " (--on-clip fail)");
        renderWarnings.add (text
                            + "; --bits 32f keeps the samples over full scale, --on-clip fail refuses such a render");
    }
    return juce::Result::ok();
}

// Meant for a render that has clipped: it needs tap, and the plus sign is fixed because the peak
// is then above 0 dBFS. A peak of twice full scale reads +6.0 dBFS, 6.0 dB over.
juce::String RenderJob::clippingText() const
{
    const auto clipped = tap->getClippedSamples();
    const auto overDb = toDecibels (tap->getRenderedPeak());
    return "the output " + outputFile.getFileName() + " clips: " + juce::String (clipped)
           + (clipped == 1 ? " sample" : " samples") + " of the " + depthDescription (depth)
           + " file are over full scale, the render peaks at +" + juce::String (overDb, 1) + " dBFS, "
           + juce::String (overDb, 1) + " dB over";
}

juce::Result RenderJob::commit()
{
    // The output goes first; if it cannot take its name, the input copy is not committed either.
    if (outputAudio != nullptr)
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
    report.outputPath =
        options.measureOnly ? juce::String ("(measured only, not written)") : outputFile.getFullPathName();
    const auto extension = outputFile.getFileExtension().fromFirstOccurrenceOf (".", false, false);
    const bool hasDepth = extensionHasDepth (extension);
    // With no output file open, as in a measured-only run, the format is named after the extension
    // in capitals.
    const auto container = outputAudio != nullptr ? outputAudio->getFormatName() : extension.toUpperCase();
    report.outputFormat = (hasDepth ? depthDescription (depth) + " " : juce::String()) + container;
    report.sampleRate = input->getSampleRate();
    report.channels = input->getNumChannels();
    report.inputLength = input->getLengthInSamples();
    // After a render this is the count really written, which an automatic tail can make smaller
    // than the plan.
    report.outputLength = tap != nullptr ? tap->getSamplesWritten() : plan.outputLength (report.inputLength);
    report.measuredStart = plan.compensateLatency ? 0 : plan.latencySamples;
    report.reportedTailSamples = reportedTailSamples;
    report.tailMode = options.tail;
    report.depthChange = depthChange;
    if (tap != nullptr && tap->getClippedSamples() > 0)
    {
        report.clippedSamples = tap->getClippedSamples();
        report.renderedPeakDb = toDecibels (tap->getRenderedPeak());
    }
    report.settings = session->describe (options.settings);
    report.source = source;
    report.applied = session->getApplied();
    report.warnings = warnings;
    report.warnings.addArray (renderWarnings);
    report.parameterTexts = session->parameterTexts();
    // These point into the job, so the report must not be used after the job is gone.
    report.input = &inputMeter;
    report.output = &outputMeter;
    // The loudness meters are created in render, so a report made earlier leaves these fields at
    // their defaults.
    if (inputLoudness != nullptr && outputLoudness != nullptr)
    {
        report.inputLoudness = inputLoudness->result();
        report.outputLoudness = outputLoudness->result();
    }
    report.latencySamples = plan.latencySamples;
    report.latencyCompensated = plan.compensateLatency;
    report.tailSamples = plan.tailSamples;
    report.renderSeconds = renderSeconds;
    report.integerOutput = hasDepth && depth != SampleDepth::float32;
    report.written = written;
    return report;
}
} // namespace tamp::render
