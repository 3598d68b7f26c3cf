/*
 * Measures how a plug-in maps input level to output level and formats the curves as CSV. A test
 * tone is played at rising levels, one decibel apart, and each level is held window by window
 * until its reading stops moving or the time limit is reached. One ToneRun lasts the whole
 * measurement, so the plug-in's state, the tone's phase and the play position carry over from one
 * level to the next. The CSV puts several curves side by side and relies on them sharing the same
 * input levels.
 */
#include "fenmo-render/TransferCurve.h"

#include "fenmo-render/LevelMeter.h"
#include "fenmo-render/OfflinePlayHead.h"

#include <cmath>

namespace tamp::render
{
namespace
{
constexpr double windowSeconds = 0.05; // one level reading; the tone fits it a whole number of times
// At 44100 Hz a window has 2205 samples and the tone is exactly 1000 Hz; at 11025 Hz the window
// rounds to 551 samples and the tone comes to about 1000.5 Hz.
constexpr int cyclesPerWindow = 50; // about 1 kHz
constexpr double minimumHoldSeconds = 0.3;
constexpr double compareSeconds = 0.5; // a level is settled when it no longer differs from this long ago
constexpr double settledDb = 0.01;

/** The tone through the plug-in, window by window, its phase running on across steps. */
class ToneRun
{
public:
    ToneRun (juce::AudioProcessor& p, double rate, int block)
        : plugin (p),
          windowSamples (std::max (64, juce::roundToInt (windowSeconds * rate))),
          radiansPerSample (juce::MathConstants<double>::twoPi * cyclesPerWindow / windowSamples),
          blockSize (std::max (1, block)),
          buffer (std::max (2, std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels())), blockSize),
          playHead (120.0, 4, 4, 0.0, rate)
    {
        plugin.setPlayHead (&playHead);
    }

    // The play head is a member, so the plug-in must let go of it before it is destroyed.
    ~ToneRun() { plugin.setPlayHead (nullptr); }

    int getWindowSamples() const noexcept { return windowSamples; }

    /** Runs one window of the tone at amplitude and returns the output's level as a sine peak, dB. */
    double runWindow (double amplitude)
    {
        double sumSquares = 0.0;
        for (int done = 0; done < windowSamples;)
        {
            const int n = std::min (blockSize, windowSamples - done);
            // The plug-in wrote its output over the last block, and channels beyond the first two
            // must go in silent.
            buffer.clear();
            for (int i = 0; i < n; ++i)
            {
                const auto x =
                    static_cast<float> (amplitude * std::sin (radiansPerSample * static_cast<double> (phase++)));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            // The window holds whole cycles, so wrapping the phase at its length causes no jump in
            // the tone.
            phase %= windowSamples;
            playHead.setSamplePosition (position);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
            plugin.processBlock (block, midi);
            midi.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    sumSquares += static_cast<double> (block.getSample (c, i)) * block.getSample (c, i);
            done += n;
            position += n;
        }
        // A sine's peak is its RMS times the square root of two.
        return toDecibels (std::sqrt (2.0 * sumSquares / (2.0 * windowSamples)));
    }

private:
    juce::AudioProcessor& plugin;
    int windowSamples;
    double radiansPerSample;
    int blockSize;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    OfflinePlayHead playHead;
    juce::int64 phase = 0, position = 0;
};
} // namespace

ModeCurve measureTransferCurve (PluginSession& session, double sampleRate, int blockSize, double maxHoldSeconds)
{
    ModeCurve curve;
    curve.mode = session.parameterTexts()["mode"];
    ToneRun run (session.getPlugin(), sampleRate, blockSize);

    const double windowsPerSecond = sampleRate / run.getWindowSamples();
    const int compareWindows = std::max (1, juce::roundToInt (compareSeconds * windowsPerSecond));
    // The extra window covers the remainder of the division, so a latency of 100 samples still
    // adds one window to the minimum hold.
    const int latencyWindows = session.getLatencySamples() / run.getWindowSamples() + 1;
    const int minimumWindows = juce::roundToInt (minimumHoldSeconds * windowsPerSecond) + latencyWindows;
    // Not below the minimum, so the loop runs at least once and readings.back() has a value.
    const int maximumWindows = std::max (minimumWindows, juce::roundToInt (maxHoldSeconds * windowsPerSecond));

    for (int levelDb = curveLowestDb; levelDb <= curveHighestDb; ++levelDb)
    {
        const double amplitude = std::pow (10.0, levelDb / 20.0);
        std::vector<double> readings;
        CurvePoint point;
        point.inputDb = levelDb;
        point.settled = false;
        while (static_cast<int> (readings.size()) < maximumWindows)
        {
            readings.push_back (run.runWindow (amplitude));
            const auto n = static_cast<int> (readings.size());
            // The test n > compareWindows keeps the index from going below zero: with a distance
            // of 10 windows, the first possible comparison is the eleventh reading against the
            // first.
            if (n >= minimumWindows && n > compareWindows
                && std::abs (readings.back() - readings[static_cast<size_t> (n - 1 - compareWindows)]) < settledDb)
            {
                point.settled = true;
                break;
            }
        }
        point.outputDb = readings.back();
        curve.points.push_back (point);
    }
    return curve;
}

namespace
{
/** A figure with three decimals; one that rounds to zero is "0.000", never "-0.000". */
juce::String csvNumber (double value)
{
    const auto text = juce::String (value, 3);
    return text == "-0.000" ? juce::String ("0.000") : text;
}
} // namespace

juce::String transferCurveCsv (const std::vector<ModeCurve>& curves)
{
    juce::String csv = "input_db";
    for (const auto& curve : curves)
        csv << "," << curve.mode << "_output_db," << curve.mode << "_gain_change_db";
    csv << "\n";
    // The first curve sets the row count and the input column, so the others need at least as many
    // points.
    const size_t rows = curves.empty() ? 0 : curves.front().points.size();
    for (size_t i = 0; i < rows; ++i)
    {
        csv << juce::String (curves.front().points[i].inputDb, 1);
        for (const auto& curve : curves)
        {
            const auto& p = curve.points[i];
            csv << "," << csvNumber (p.outputDb) << "," << csvNumber (p.outputDb - p.inputDb);
        }
        csv << "\n";
    }
    return csv;
}
} // namespace tamp::render
