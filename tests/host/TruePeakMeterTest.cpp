// The true-peak measure against the analytic peak of sines whose crests fall between samples.

#include "fenmo-render/TruePeakMeter.h"
#include "support/BandLimitedPeak.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using tamp::render::TruePeakMeter;
using namespace tamp::testing;

/** A sine of this amplitude faded in and out over 20 ms (raised cosine), so that its peak is the
    amplitude of its flat middle and no edge rings. */
std::vector<float> fadedSine (double frequencyHz, double amplitude, double rateHz, int length, double phase)
{
    auto tone = sine (frequencyHz, amplitude, rateHz, length, phase);
    const int fade = static_cast<int> (0.02 * rateHz);
    for (int i = 0; i < fade; ++i)
    {
        const auto gain = static_cast<float> (0.5 - 0.5 * std::cos (0.5 * twoPi * i / fade));
        tone[static_cast<size_t> (i)] *= gain;
        tone[static_cast<size_t> (length - 1 - i)] *= gain;
    }
    return tone;
}

double measuredPeakDb (const std::vector<float>& left, const std::vector<float>& right, double rate, size_t chunk)
{
    TruePeakMeter meter (2, rate);
    std::vector<float> interleaved;
    for (size_t i = 0; i < left.size(); ++i)
        interleaved.insert (interleaved.end(), { left[i], right[i] });
    for (size_t from = 0; from < left.size(); from += chunk)
        meter.add (interleaved.data() + 2 * from, std::min (chunk, left.size() - from));
    return toDb (meter.peak());
}

TEST (TruePeakMeterTest, FindsTheCrestsOfSinesBetweenSamples)
{
    if (! TruePeakMeter::isAvailable())
        GTEST_SKIP() << "this build takes the true peak from the loudness library";
    const double amplitude = 0.5, expectedDb = 20.0 * std::log10 (amplitude);
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const double frequency : { 12000.0, 19000.0 })
            for (const double phase : { 0.0, 0.3, 0.25 * 3.141592653589793, 1.1, 2.0 })
            {
                const int length = static_cast<int> (0.25 * rate);
                // The louder tone on the right, at its own phase: the largest channel counts.
                const auto quiet = fadedSine (frequency, 0.5 * amplitude, rate, length, 0.0);
                const auto loud = fadedSine (frequency, amplitude, rate, length, phase);
                EXPECT_NEAR (measuredPeakDb (quiet, loud, rate, 1000), expectedDb, 0.1)
                    << frequency << " Hz at " << rate << " Hz, phase " << phase;
            }
}

TEST (TruePeakMeterTest, ReadsTransientsAsTheirBandLimitedPeak)
{
    if (! TruePeakMeter::isAvailable())
        GTEST_SKIP() << "this build takes the true peak from the loudness library";
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int kind : { 0, 1, 2 })
            for (const uint32_t seed : { 11u, 12u, 13u, 14u })
            {
                const auto x = transient (kind, seed);
                const auto silence = std::vector<float> (x.size(), 0.0f);
                EXPECT_NEAR (measuredPeakDb (silence, x, rate, 333), bandLimitedPeakDb (x), 0.1)
                    << "kind " << kind << ", seed " << seed << " at " << rate << " Hz";
            }
}

TEST (TruePeakMeterTest, ChunkingAndShortSignalsDoNotChangeThePeak)
{
    if (! TruePeakMeter::isAvailable())
        GTEST_SKIP() << "this build takes the true peak from the loudness library";
    // At a quarter of the rate, 45° off the crests, every sample sits 3 dB below the peak.
    const auto tone = fadedSine (12000.0, 0.5, 48000.0, 9600, 0.25 * 3.141592653589793);
    const double whole = measuredPeakDb (tone, tone, 48000.0, tone.size());
    EXPECT_NEAR (whole, 20.0 * std::log10 (0.5), 0.1);
    for (const size_t chunk : { size_t (1), size_t (37), size_t (4096) })
        EXPECT_NEAR (measuredPeakDb (tone, tone, 48000.0, chunk), whole, 1e-3) << chunk;

    // A lone full-scale sample: its own height at least, however short the signal.
    EXPECT_GE (measuredPeakDb ({ 1.0f }, { 0.0f }, 48000.0, 1), -1e-6);
    TruePeakMeter silent (1, 48000.0);
    EXPECT_EQ (silent.peak(), 0.0);
}
} // namespace
