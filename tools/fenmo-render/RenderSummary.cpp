/*
 * Turns the figures of a finished render into text, either a block of labelled rows or a single
 * line for a batch. Both forms read the same report and share the helpers for levels and speed, so
 * a figure looks alike in each. Nothing is measured here: the meters in the report must already
 * hold their results, and both meter pointers must be set.
 */
#include "fenmo-render/RenderSummary.h"

#include <cmath>

namespace tamp::render
{
namespace
{
// Two spaces plus a label padded to 13 put the texts in one column. The longest label in use, "out
// minus in", has 12 characters; padding does not shorten, so one of 13 or more would run into its
// text.
juce::String row (const juce::String& label, const juce::String& text)
{
    return "  " + label.paddedRight (' ', 13) + text + "\n";
}

// A silent signal has a level of minus infinity, and subtracting two of those gives no number,
// hence "n/a". From -6.0 in to -9.5 out the result is "-3.5 dB"; no change gets a plus sign.
juce::String formatChange (double outDb, double inDb)
{
    if (! std::isfinite (outDb) || ! std::isfinite (inDb))
        return "n/a";
    const double change = outDb - inDb;
    return (change >= 0.0 ? "+" : "") + juce::String (change, 1) + " dB";
}

// Starts with a comma because it is appended to the peak and RMS text; without a measurement it
// adds nothing.
juce::String loudnessText (const std::optional<Loudness>& loudness)
{
    if (! loudness)
        return {};
    const auto range = loudness->rangeLu ? juce::String (*loudness->rangeLu, 1) + " LU" : juce::String ("n/a");
    return ", " + formatDb (loudness->integratedLufs) + " LUFS, range " + range + ", true peak "
           + formatDb (loudness->truePeakDb) + " dBTP";
}

juce::String speedText (const RenderReport& r)
{
    const double audioSeconds = static_cast<double> (r.outputLength) / r.sampleRate;
    return r.renderSeconds > 0.0 ? juce::String (audioSeconds / r.renderSeconds, 1) + "x real time"
                                 : juce::String ("too fast to measure");
}

juce::String seconds (juce::int64 samples, double rate)
{
    return juce::String (static_cast<double> (samples) / rate, 2) + " s";
}
} // namespace

// Any value that is not finite prints as "-inf", not just silence.
juce::String formatDb (double db) { return std::isfinite (db) ? juce::String (db, 1) : juce::String ("-inf"); }

juce::String formatSummary (const RenderReport& r)
{
    const auto& in = *r.input;
    const auto& out = *r.output;
    juce::String s;
    s << "fenmo-render: " << r.inputName << " -> " << r.outputPath << "\n";
    s << row ("audio", r.outputFormat + ", " + juce::String (r.sampleRate, 0) + " Hz, "
                           + (r.channels == 1 ? "mono" : "stereo") + ", " + seconds (r.inputLength, r.sampleRate)
                           + " in, " + seconds (r.outputLength, r.sampleRate) + " out");
    s << row ("settings", describeSettings (r.source, r.settings, SettingsStyle::summary));
    s << row ("input", "peak " + formatDb (in.peakDb()) + " dBFS, RMS " + formatDb (in.rmsDb()) + " dBFS"
                           + loudnessText (r.inputLoudness));
    s << row ("output", "peak " + formatDb (out.peakDb()) + " dBFS, RMS " + formatDb (out.rmsDb()) + " dBFS"
                            + loudnessText (r.outputLoudness));
    // One missing measurement is enough for this row to appear.
    if (! r.inputLoudness || ! r.outputLoudness)
        s << row ("loudness", "not available in this build (made without libebur128)");
    // Level differences, not the gain the compressor applied at any moment.
    s << row ("out minus in",
              "peak " + formatChange (out.peakDb(), in.peakDb()) + ", RMS " + formatChange (out.rmsDb(), in.rmsDb()));
    // For example, 240 samples at 48000 Hz are 5.00 ms.
    s << row ("latency", juce::String (r.latencySamples) + " samples ("
                             + juce::String (1000.0 * r.latencySamples / r.sampleRate, 2) + " ms), "
                             + (r.latencyCompensated ? "compensated" : "not compensated"));
    s << row ("tail",
              seconds (r.tailSamples, r.sampleRate) + " (" + juce::String (r.tailSamples) + " samples) rendered");
    s << row ("speed", speedText (r) + " (" + juce::String (r.renderSeconds, 2) + " s)");
    for (const auto& file : r.written)
        s << row ("wrote", file);
    // A float file can hold samples above full scale, so only integer output is warned about. A
    // peak of exactly 0 dBFS does not trigger it.
    if (r.integerOutput && out.peakDb() > 0.0)
        s << "  warning: the output peaks above 0 dBFS and is clipped in the integer file; --bits 32f keeps it\n";
    return s;
}
} // namespace tamp::render

namespace tamp::render
{
// Loudness is shown only when both sides have it, otherwise RMS takes its place, so the two
// numbers are always comparable. Unlike the summary, the line has no newline at its end.
juce::String formatSummaryLine (const RenderReport& r)
{
    juce::String s;
    s << r.inputName << " -> " << r.outputPath << ": ";
    if (r.inputLoudness && r.outputLoudness)
        s << formatDb (r.inputLoudness->integratedLufs) << " -> " << formatDb (r.outputLoudness->integratedLufs)
          << " LUFS, true peak " << formatDb (r.outputLoudness->truePeakDb) << " dBTP, ";
    else
        s << "RMS " << formatDb (r.input->rmsDb()) << " -> " << formatDb (r.output->rmsDb()) << " dBFS, ";
    s << "peak " << formatDb (r.output->peakDb()) << " dBFS, " << speedText (r);
    return s;
}
} // namespace tamp::render
