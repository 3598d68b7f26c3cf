/*
 * Gathers the peak, a sum of squares over a chosen span and one sum per envelope frame as blocks
 * arrive, and turns them into levels only on request. A sample count carried from one add() to the
 * next places each sample in its frame and in or out of the span, so blocks must come in order.
 * The means use the channel count of the latest add().
 */
#include "fenmo-render/LevelMeter.h"

#include <cmath>
#include <limits>

namespace tamp::render
{
double toDecibels (double magnitude)
{
    return magnitude > 0.0 ? 20.0 * std::log10 (magnitude) : -std::numeric_limits<double>::infinity();
}

// A frame holds at least one sample, as add() divides by its length.
LevelMeter::LevelMeter (int samplesPerFrame, juce::int64 start, juce::int64 length)
    : frameSamples (std::max (1, samplesPerFrame)), spanStart (start), spanEnd (start + length)
{
}

void LevelMeter::add (const juce::AudioBuffer<float>& audio, int numChannels, int start, int numSamples)
{
    channels = std::max (1, numChannels);
    for (int i = 0; i < numSamples; ++i)
    {
        double square = 0.0;
        for (int c = 0; c < numChannels; ++c)
        {
            const double x = audio.getSample (c, start + i);
            peak = std::max (peak, std::abs (x));
            square += x * x;
        }
        const auto frame = static_cast<size_t> (samplesSeen / frameSamples);
        // The count grows by one, so one new frame is enough.
        if (frame >= frameSums.size())
            frameSums.push_back (0.0);
        frameSums[frame] += square;
        if (samplesSeen >= spanStart && samplesSeen < spanEnd)
        {
            sumSquares += square;
            // Counts sample positions, not channel values; rmsDb() multiplies by the channels.
            ++squaresCounted;
        }
        ++samplesSeen;
    }
}

double LevelMeter::peakDb() const noexcept { return toDecibels (peak); }

double LevelMeter::rmsDb() const noexcept
{
    if (squaresCounted == 0)
        return toDecibels (0.0);
    return toDecibels (std::sqrt (sumSquares / (static_cast<double> (squaresCounted) * channels)));
}

std::vector<double> LevelMeter::frameMeanSquares() const
{
    std::vector<double> result (frameSums.size());
    for (size_t f = 0; f < frameSums.size(); ++f)
    {
        const auto first = static_cast<juce::int64> (f) * frameSamples;
        // With frames of 100 and 250 samples seen, the third frame counts 50.
        const auto count = std::min<juce::int64> (frameSamples, samplesSeen - first);
        result[f] = frameSums[f] / (static_cast<double> (std::max<juce::int64> (1, count)) * channels);
    }
    return result;
}
} // namespace tamp::render
