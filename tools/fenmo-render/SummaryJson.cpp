/*
 * Flattens one render's report into a JSON tree and puts JSON text on disk. summaryJson first
 * copies the report's lists into arrays, then passes everything as name and value pairs to object,
 * with levels building the nested blocks for input and output. Figures that may be infinite or
 * undefined go through number, so they reach the tree as null.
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
    // The var returned below takes a counted reference to this object, which is therefore freed
    // with the last var that shares it.
    auto* o = new juce::DynamicObject();
    for (const auto& [name, value] : members)
        o->setProperty (name, value);
    return juce::var (o);
}

juce::var levels (const LevelMeter& meter, const std::optional<Loudness>& loudness)
{
    auto result = object ({ { "peakDbfs", number (meter.peakDb()) }, { "rmsDbfs", number (meter.rmsDb()) } });
    if (loudness)
    {
        // getDynamicObject gives the object that result itself refers to, so these calls extend
        // result in place.
        result.getDynamicObject()->setProperty ("integratedLufs", number (loudness->integratedLufs));
        // The range has its own null case: loudness can be known while rangeLu is empty.
        result.getDynamicObject()->setProperty ("loudnessRangeLu",
                                                loudness->rangeLu ? number (*loudness->rangeLu) : juce::var());
        result.getDynamicObject()->setProperty ("truePeakDbtp", number (loudness->truePeakDb));
    }
    return result;
}
} // namespace

juce::var summaryJson (const RenderReport& r)
{
    auto* parameters = new juce::DynamicObject();
    for (int i = 0; i < r.parameterTexts.size(); ++i)
        parameters->setProperty (r.parameterTexts.getAllKeys()[i], r.parameterTexts.getAllValues()[i]);
    juce::Array<juce::var> changed;
    // A line such as "ratio = 4" adds "ratio"; a line without " = " is added whole.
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

    // The cast comes before the division, so fractions of a second survive: 72000 samples at 48000
    // Hz give 1.5 s. The sample rate must not be zero. The same figure feeds realTimeFactor, where
    // 10 s of audio rendered in 2 s gives 5, and a render time of zero gives null.
    const double audioSeconds = static_cast<double> (r.outputLength) / r.sampleRate;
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
        { "outputLevels", levels (*r.output, r.outputLoudness) },
        { "loudnessAvailable", r.inputLoudness.has_value() },
        { "latencySamples", r.latencySamples },
        { "latencyCompensated", r.latencyCompensated },
        { "tailSamples", r.tailSamples },
        { "tailSeconds", r.tailSamples / r.sampleRate },
        { "renderSeconds", r.renderSeconds },
        { "realTimeFactor", r.renderSeconds > 0.0 ? number (audioSeconds / r.renderSeconds) : juce::var() },
        { "written", written },
    });
}

juce::Result writeJsonFile (const juce::File& target, const juce::var& value)
{
    // text must outlive the MemoryBlock's construction, which copies from its raw pointer. The
    // size is counted in UTF-8 bytes, not characters, so non-ASCII names are not cut short.
    const auto text = juce::JSON::toString (value) + "\n";
    return writeFileAtomically (target, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}
} // namespace tamp::render
