/*
 * Compares two audio files sample by sample and puts the outcome into words. compareAudioFiles
 * first checks that both can be read and have matching shapes, and only then marks the result
 * comparable and walks through them in chunks. The counts and the largest difference gathered
 * there are what describe prints, with largestDifferenceDb turning the latter into decibels.
 */
#include "fenmo-compare/AudioComparison.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace tamp::compare
{
double AudioDifference::largestDifferenceDb() const noexcept
{
    // Zero is handled apart because it has no logarithm. A difference of 1.0 gives 0 dB and 0.5
    // gives about -6 dB.
    return largestDifference > 0.0 ? 20.0 * std::log10 (largestDifference) : -std::numeric_limits<double>::infinity();
}

AudioDifference compareAudioFiles (const juce::File& a, const juce::File& b, bool silentTail)
{
    AudioDifference result;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> readerA (formats.createReaderFor (a));
    std::unique_ptr<juce::AudioFormatReader> readerB (formats.createReaderFor (b));
    if (readerA == nullptr || readerB == nullptr)
    {
        // When neither file can be read, a is the one named.
        result.problem = "cannot read " + (readerA == nullptr ? a : b).getFullPathName();
        return result;
    }
    // The allowance works one way: with silentTail, b may be longer than a, but a may not be
    // longer than b.
    const bool lengthsFit = readerA->lengthInSamples == readerB->lengthInSamples
                            || (silentTail && readerA->lengthInSamples < readerB->lengthInSamples);
    if (readerA->numChannels != readerB->numChannels || ! lengthsFit || readerA->sampleRate != readerB->sampleRate)
    {
        result.problem = juce::String::formatted (
            "different shapes: %d channels, %lld samples, %.0f Hz against "
            "%d channels, %lld samples, %.0f Hz",
            static_cast<int> (readerA->numChannels), static_cast<long long> (readerA->lengthInSamples),
            readerA->sampleRate, static_cast<int> (readerB->numChannels),
            static_cast<long long> (readerB->lengthInSamples), readerB->sampleRate);
        return result;
    }

    result.comparable = true;
    const int channels = static_cast<int> (readerA->numChannels);
    constexpr int chunk = 65536;
    juce::AudioBuffer<float> bufferA (channels, chunk), bufferB (channels, chunk);
    // Past its end, a reads as silence: that is what b's tail is compared with.
    for (juce::int64 start = 0; start < readerB->lengthInSamples; start += chunk)
    {
        const int n = static_cast<int> (std::min<juce::int64> (chunk, readerB->lengthInSamples - start));
        readerA->read (&bufferA, 0, n, start, true, true);
        readerB->read (&bufferB, 0, n, start, true, true);
        for (int c = 0; c < channels; ++c)
        {
            const float* x = bufferA.getReadPointer (c);
            const float* y = bufferB.getReadPointer (c);
            for (int i = 0; i < n; ++i)
            {
                // Counted even when both files hold the same bits, and kept out of the difference,
                // where a NaN would never compare as larger.
                if (! std::isfinite (x[i]) || ! std::isfinite (y[i]))
                {
                    ++result.nonFinite;
                    continue;
                }
                // Compares bits and not values, so 0.0 against -0.0 counts as differing although
                // the difference is zero.
                if (std::memcmp (x + i, y + i, sizeof (float)) == 0)
                    continue;
                ++result.samplesDiffering;
                const double d = std::abs (static_cast<double> (x[i]) - static_cast<double> (y[i]));
                // Only a strictly larger difference replaces the stored one, so among equals the
                // first one met stays. Within a chunk, channel 0 is scanned in full before channel
                // 1.
                if (d > result.largestDifference)
                {
                    result.largestDifference = d;
                    result.largestAt = start + i;
                    result.largestChannel = c;
                }
            }
        }
    }
    // Counts b's whole length over all channels, including any silent tail and non-finite samples.
    result.samplesCompared = readerB->lengthInSamples * channels;
    return result;
}

juce::String describe (const AudioDifference& d)
{
    if (! d.comparable)
        return "not comparable: " + d.problem;
    juce::String text;
    if (d.nonFinite > 0)
        text << d.nonFinite << " non-finite samples; ";
    if (d.samplesDiffering == 0)
        return text + "bit-identical (" + juce::String (d.samplesCompared) + " samples)";
    return text
           + juce::String::formatted (
               "%lld of %lld samples differ, largest difference %.1f dBFS (channel %d, sample %lld)",
               static_cast<long long> (d.samplesDiffering), static_cast<long long> (d.samplesCompared),
               d.largestDifferenceDb(), d.largestChannel, static_cast<long long> (d.largestAt));
}
} // namespace tamp::compare
