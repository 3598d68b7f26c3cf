/*
 * Turns the figures of one finished render into a JSON object and writes JSON values to disk.
 * Small helpers build the nested objects for levels, differences and settings, and summaryJson
 * joins them with the report's own fields under one top-level object. Level and loudness figures
 * pass through number, so that silence ends as null instead of an infinity JSON cannot express.
 * The report's input and output meters must be set and its sample rate must not be zero before
 * summaryJson is called.
 */
#include "fenmo-render/SummaryJson.h"

#include "fenmo-render/AudioFiles.h"

#include <cmath>

namespace tamp::render
{
namespace
{
/** JSON has no infinity: silence (-inf dB) and other non-finite figures become null. */
juce::var number (double value) { return std::isfinite (value) ? juce::var (value) : juce::var(); }

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    // Nobody owns the raw pointer until juce::var takes it at the end, which counts references
    // from then on.
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : members)
        o->setProperty (name, value);
    return juce::var (o);
}

// Without a loudness measurement its three keys are left out altogether; with one that has no
// range, loudnessRangeLu is present but null.
juce::var levels (const LevelMeter& meter, const std::optional<Loudness>& loudness)
{
    auto result = object ({ { "peakDbfs", number (meter.peakDb()) }, { "rmsDbfs", number (meter.rmsDb()) } });
    if (loudness)
    {
        result.getDynamicObject()->setProperty ("integratedLufs", number (loudness->integratedLufs));
        result.getDynamicObject()->setProperty ("loudnessRangeLu",
                                                loudness->rangeLu ? number (*loudness->rangeLu) : juce::var());
        result.getDynamicObject()->setProperty ("truePeakDbtp", number (loudness->truePeakDb));
    }
    return result;
}
/** Output minus input of each figure both have; null where either is silence or missing. */
juce::var outMinusIn (const RenderReport& r)
{
    // Output at -14.2 dB and input at -18.0 dB give 3.8. Silence on one side gives an infinity and
    // on both sides NaN; number turns either into null.
    auto difference = [] (double out, double in) { return number (out - in); };
    auto result = object ({ { "peakDb", difference (r.output->peakDb(), r.input->peakDb()) },
                            { "rmsDb", difference (r.output->rmsDb(), r.input->rmsDb()) } });
    if (r.inputLoudness && r.outputLoudness)
    {
        auto* o = result.getDynamicObject();
        o->setProperty ("integratedLu", difference (r.outputLoudness->integratedLufs, r.inputLoudness->integratedLufs));
        o->setProperty ("loudnessRangeLu", r.inputLoudness->rangeLu && r.outputLoudness->rangeLu
                                               ? difference (*r.outputLoudness->rangeLu, *r.inputLoudness->rangeLu)
                                               : juce::var());
        o->setProperty ("truePeakDb", difference (r.outputLoudness->truePeakDb, r.inputLoudness->truePeakDb));
    }
    return result;
}

const char* tailModeName (TailMode mode)
{
    switch (mode)
    {
        case TailMode::full:
            return "full";
        case TailMode::off:
            return "off";
        case TailMode::seconds:
            return "seconds";
        // Shares the final return, so a value outside the enumeration would also read "auto".
        case TailMode::automatic:
            break;
    }
    return "auto";
}
} // namespace

juce::var summaryJson (const RenderReport& r)
{
    auto* parameters = new juce::DynamicObject();
    for (int i = 0; i < r.parameterTexts.size(); ++i)
        parameters->setProperty (r.parameterTexts.getAllKeys()[i], r.parameterTexts.getAllValues()[i]);
    juce::Array<juce::var> changed;
    // A line such as "ratio = 4" leaves "ratio"; a line without " = " is kept whole.
    for (const auto& line : r.settings)
        changed.add (line.upToFirstOccurrenceOf (" = ", false, false));
    juce::Array<juce::var> written;
    for (const auto& file : r.written)
        written.add (file);
    juce::Array<juce::var> applied;
    for (const auto& a : r.applied)
        applied.add (object ({ { "id", a.id }, { "given", a.given }, { "applied", a.shown } }));
    juce::Array<juce::var> warnings;
    for (const auto& w : r.warnings)
        warnings.add (w);

    const double audioSeconds = static_cast<double> (r.outputLength) / r.sampleRate;
    // A var holding an object refers to it and does not copy it, so the properties added through
    // getDynamicObject appear in outputLevels itself.
    auto outputLevels = levels (*r.output, r.outputLoudness);
    // RMS, loudness and range cover the part that answers the input, the peaks the whole file.
    outputLevels.getDynamicObject()->setProperty ("measuredFromSeconds",
                                                  static_cast<double> (r.measuredStart) / r.sampleRate);
    outputLevels.getDynamicObject()->setProperty ("measuredSeconds",
                                                  static_cast<double> (r.inputLength) / r.sampleRate);
    outputLevels.getDynamicObject()->setProperty ("peaksSeconds", audioSeconds);
    // Null when no sample clipped, so whoever reads the JSON can test the key itself instead of a
    // count.
    const auto clipping =
        r.clippedSamples > 0
            ? object ({ { "clippedSamples", r.clippedSamples }, { "renderPeakDbfs", number (r.renderedPeakDb) } })
            : juce::var();
    // Counts what follows the answer to the input: 100000 samples written, less a start at 512 and
    // 96000 of input, leave 3488. A file that ends before that point gives 0, not a negative
    // count.
    const auto tailWritten = std::max<juce::int64> (0, r.outputLength - r.measuredStart - r.inputLength);
    return object ({
        { "input", r.inputName },
        { "output", r.outputPath },
        { "outputFormat", r.outputFormat },
        { "sampleRateHz", r.sampleRate },
        { "channels", r.channels },
        { "inputSeconds", static_cast<double> (r.inputLength) / r.sampleRate },
        { "outputSeconds", audioSeconds },
        { "parameters", juce::var (parameters) },
        { "setOnCommandLine", changed },
        { "preset", r.source.presetName.isNotEmpty() ? juce::var (r.source.presetName) : juce::var() },
        { "stateFile", r.source.stateFile ? juce::var (r.source.stateFile->getFullPathName()) : juce::var() },
        { "settings", applied },
        { "warnings", warnings },
        { "inputLevels", levels (*r.input, r.inputLoudness) },
        { "outputLevels", outputLevels },
        { "outMinusIn", outMinusIn (r) },
        { "clipping", clipping },
        { "depthChange", r.depthChange.isNotEmpty() ? juce::var (r.depthChange) : juce::var() },
        { "loudnessAvailable", r.inputLoudness.has_value() },
        { "latencySamples", r.latencySamples },
        { "latencyCompensated", r.latencyCompensated },
        { "tailSamples", r.tailSamples },
        { "tailSeconds", r.tailSamples / r.sampleRate },
        { "tailMode", tailModeName (r.tailMode) },
        { "tailReportedSamples", r.reportedTailSamples },
        { "tailWrittenSamples", tailWritten },
        { "renderSeconds", r.renderSeconds },
        { "realTimeFactor", r.renderSeconds > 0.0 ? number (audioSeconds / r.renderSeconds) : juce::var() },
        { "written", written },
    });
}

juce::Result writeJsonFile (const juce::File& target, const juce::var& value)
{
    const auto text = juce::JSON::toString (value) + "\n";
    // The byte count leaves out the terminating zero, so the file ends with the newline. A failed
    // write reaches the caller through the returned result.
    return writeFileAtomically (target, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}
} // namespace tamp::render
