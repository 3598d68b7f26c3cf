/*
 * Turns a finished RenderReport into console text: labelled rows for one render, or a single line
 * for a batch. Small helpers format one figure or phrase each; formatSummary strings their results
 * into rows, and formatSummaryLine picks a few of the same figures. Nothing is measured here and
 * no state is kept, as the levels come from the meters and loudness values the report carries.
 * Both entry points need input and output to point at live meters, and a sample rate above zero
 * because lengths are divided by it.
 */
#include "fenmo-render/RenderSummary.h"

#include <cmath>

namespace tamp::render
{
namespace
{
// Padding to 13 leaves one space after the longest label used here, "out minus in" (12
// characters), so the texts line up; a longer label would push its text out of the column.
juce::String row (const juce::String& label, const juce::String& text)
{
    return "  " + label.paddedRight (' ', 13) + text + "\n";
}

// A silent side has no finite level, and subtracting it would give infinity or NaN, hence "n/a".
// Negative numbers bring their own sign, so a plus is added only from zero up: -14.5 out against
// -12.0 in gives "-2.5 dB".
juce::String formatChange (double outDb, double inDb)
{
    if (! std::isfinite (outDb) || ! std::isfinite (inDb))
        return "n/a";
    const double change = outDb - inDb;
    return (change >= 0.0 ? "+" : "") + juce::String (change, 1) + " dB";
}

juce::String seconds (juce::int64 samples, double rate)
{
    return juce::String (static_cast<double> (samples) / rate, 2) + " s";
}

/** The loudness figures; seconds is the span they cover, which tells "too short" from silence. */
juce::String loudnessText (const std::optional<Loudness>& loudness, double seconds)
{
    // Empty text lets the caller append the result unconditionally; formatSummary reports the
    // missing loudness in a row of its own.
    if (! loudness)
        return {};
    // The integrated loudness needs one 400 ms block, the range one 3 s window.
    const auto integrated = seconds < 0.4                              ? juce::String ("n/a LUFS (under 0.4 s)")
                            : std::isfinite (loudness->integratedLufs) ? formatDb (loudness->integratedLufs) + " LUFS"
                                                                       : juce::String ("-inf LUFS (silence)");
    // A range that exists is printed whatever the span; the span only picks the reason when there
    // is none.
    const auto range = loudness->rangeLu ? juce::String (*loudness->rangeLu, 1) + " LU"
                       : seconds < 3.0   ? juce::String ("n/a (under 3 s)")
                                         : juce::String ("n/a (silence)");
    return ", " + integrated + ", range " + range + ", true peak " + formatDb (loudness->truePeakDb) + " dBTP";
}

juce::String tailText (const RenderReport& r)
{
    // Samples before measuredStart do not count as tail. With 60512 samples out, a start of 512
    // and 48000 in, 12000 remain, 0.25 s at 48 kHz; an output that ends sooner counts as 0.
    const auto written = std::max<juce::int64> (0, r.outputLength - r.measuredStart - r.inputLength);
    const auto reported = "the plug-in reports " + seconds (r.reportedTailSamples, r.sampleRate);
    switch (r.tailMode)
    {
        case TailMode::automatic:
            return seconds (written, r.sampleRate) + " (" + juce::String (written) + " samples) written, until the "
                   + "output stays below -120 dBFS; " + reported + " (--tail full writes all of it)";
        case TailMode::off:
            return "none (--tail off); " + reported;
        case TailMode::seconds:
            return seconds (written, r.sampleRate) + " (" + juce::String (written) + " samples) rendered, as --tail "
                   + "asks; " + reported;
        case TailMode::full:
            break;
    }
    return seconds (written, r.sampleRate) + " (" + juce::String (written) + " samples) rendered";
}

juce::String speedText (const RenderReport& r)
{
    // The whole output counts, tail included: 60 s rendered in 0.5 s reads "120.0x real time".
    const double audioSeconds = static_cast<double> (r.outputLength) / r.sampleRate;
    return r.renderSeconds > 0.0 ? juce::String (audioSeconds / r.renderSeconds, 1) + "x real time"
                                 : juce::String ("too fast to measure");
}

} // namespace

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
    if (r.depthChange.isNotEmpty())
        s << row ("depth", r.depthChange);
    const double inSeconds = static_cast<double> (r.inputLength) / r.sampleRate;
    s << row ("input", "peak " + formatDb (in.peakDb()) + " dBFS, RMS " + formatDb (in.rmsDb()) + " dBFS"
                           + loudnessText (r.inputLoudness, inSeconds));
    // The input's span is passed here too, because the output's loudness covers a window of the
    // input's length, not the whole file.
    s << row ("output", "peak " + formatDb (out.peakDb()) + " dBFS, RMS " + formatDb (out.rmsDb()) + " dBFS"
                            + loudnessText (r.outputLoudness, inSeconds));
    s << row ("", "RMS, loudness and range over the output's " + seconds (r.inputLength, r.sampleRate)
                      + " that answer the input; peaks over all " + seconds (r.outputLength, r.sampleRate));
    if (r.clippedSamples > 0)
        s << row ("clipped", juce::String (r.clippedSamples) + " samples over full scale; the render peaks at +"
                                 + juce::String (r.renderedPeakDb, 1) + " dBFS, the figures above are the file's");
    if (! r.inputLoudness || ! r.outputLoudness)
        s << row ("loudness", "not available in this build (made without libebur128)");
    // Level differences, not the gain the compressor applied at any moment.
    s << row ("out minus in",
              "peak " + formatChange (out.peakDb(), in.peakDb()) + ", RMS " + formatChange (out.rmsDb(), in.rmsDb()));
    s << row ("latency", juce::String (r.latencySamples) + " samples ("
                             + juce::String (1000.0 * r.latencySamples / r.sampleRate, 2) + " ms), "
                             + (r.latencyCompensated ? "compensated" : "not compensated"));
    s << row ("tail", tailText (r));
    s << row ("speed", speedText (r) + " (" + juce::String (r.renderSeconds, 2) + " s)");
    for (const auto& file : r.written)
        s << row ("wrote", file);
    return s;
}
} // namespace tamp::render

namespace tamp::render
{
// Unlike formatSummary this adds no line end. LUFS appear only when both sides have them;
// otherwise both fall back to RMS, so the arrow never joins two different measures.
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
