#include "dsp/Oversampler.h"
#include "dsp/HalfBandStage.h"

#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace tamp
{
namespace
{
// Stage delay figures: the sum of (1 - c) / (1 + c) over the 8- and the 4-coefficient set.
constexpr double delayOf8 = 3.1827889460141487;
constexpr double delayOf4 = 2.215712561160561;

Oversampler preparedOversampler (double sampleRate, int factor)
{
    Oversampler os;
    os.prepare (sampleRate);
    os.setFactor (factor);
    return os;
}

/** Sum of x[from + i] e^(-j 2 pi f i) for i < n; f in cycles per sample. */
std::complex<double> transformAt (const std::vector<double>& x, size_t from, size_t n, double f)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += x[from + i] * std::polar (1.0, -testing::twoPi * f * static_cast<double> (i));
    return sum;
}

/** Complex amplitude of the tone at f in x[from .. from + n), n spanning whole periods. */
std::complex<double> componentAt (const std::vector<double>& x, size_t from, size_t n, double f)
{
    return transformAt (x, from, n, f) * (2.0 / static_cast<double> (n));
}

double toDb (double magnitude) { return 20.0 * std::log10 (magnitude); }
} // namespace

TEST (OversamplerTest, StageDelayFiguresFollowCoefficientSets)
{
    auto below = preparedOversampler (48000.0, 4);
    EXPECT_NEAR (below.stage1GroupDelay(), delayOf8, 1e-12);
    EXPECT_NEAR (below.stage2GroupDelay(), delayOf4, 1e-12);

    auto above = preparedOversampler (96000.0, 4);
    EXPECT_NEAR (above.stage1GroupDelay(), delayOf4, 1e-12);
    EXPECT_NEAR (above.stage2GroupDelay(), delayOf4, 1e-12);

    // (1 - c) / (1 + c) for c = 0.5 is 1/3, for c = 0 is 1; positions alternate between the chains.
    HalfBandStage stage;
    const double coefs[] = { 0.5, 0.0, 0.5 };
    stage.setCoefficients (coefs, 3);
    EXPECT_EQ (stage.sectionsA(), 2);
    EXPECT_EQ (stage.sectionsB(), 1);
    EXPECT_NEAR (stage.groupDelay(), 1.0 / 3.0 + 1.0 + 1.0 / 3.0, 1e-15);
}

TEST (OversamplerTest, FactorAndLatencyByRate)
{
    const struct
    {
        double rateHz;
        int requested;
        int factor;
        int latency;
    } cases[] = {
        { 44100.0, 1, 1, 0 }, { 44100.0, 0, 1, 0 },  { 48000.0, 2, 2, 3 }, { 48000.0, 3, 2, 3 },
        { 48000.0, 4, 4, 4 }, { 48000.0, 16, 4, 4 }, { 79999.0, 2, 2, 3 }, { 79999.0, 4, 4, 4 },
        { 80000.0, 2, 2, 2 }, { 80000.0, 4, 4, 3 },  { 96000.0, 2, 2, 2 }, { 192000.0, 4, 4, 3 },
    };

    for (const auto& c : cases)
    {
        const auto os = preparedOversampler (c.rateHz, c.requested);
        EXPECT_EQ (os.getFactor(), c.factor) << c.rateHz << " Hz, " << c.requested;
        EXPECT_EQ (os.latencySamples(), c.latency) << c.rateHz << " Hz, " << c.requested;
    }
}

TEST (OversamplerTest, AlignmentFigures)
{
    const struct
    {
        double rateHz;
        int factor;
        int dry;
        int gainWhole;
        double gainFraction;
    } cases[] = {
        { 48000.0, 1, 0, 0, 0.0 },
        { 48000.0, 2, 3, 1, 0.3413944730070744 }, // (G1 + 0.5) / 2 - 1/2
        { 48000.0, 4, 4, 1, 0.7703226132972145 }, // (G1 + 0.5) / 2 + (G2 + 0.5) / 4 - 3/4
        { 96000.0, 2, 2, 0, 0.8578562805802805 },
        { 96000.0, 4, 3, 1, 0.28678442087042066 },
    };

    for (const auto& c : cases)
    {
        const auto a = preparedOversampler (c.rateHz, c.factor).alignment();
        EXPECT_EQ (a.dryDelaySamples, c.dry) << c.rateHz << " Hz x" << c.factor;
        EXPECT_EQ (a.gainDelaySamples, c.gainWhole) << c.rateHz << " Hz x" << c.factor;
        EXPECT_NEAR (a.gainDelayFraction, c.gainFraction, 1e-12) << c.rateHz << " Hz x" << c.factor;
    }
}

TEST (OversamplerTest, FactorOnePassesSamplesThrough)
{
    auto os = preparedOversampler (48000.0, 1);
    double phases[4] = {};
    EXPECT_EQ (os.upsample (0.75, phases), 1);
    EXPECT_EQ (phases[0], 0.75);
    phases[0] = -0.25;
    EXPECT_EQ (os.downsample (phases), -0.25);
}

TEST (OversamplerTest, RoundTripPassesTheHostBandAtUnityGain)
{
    // Up and down again: the half-bands are all-pass pairs, flat to within 1e-9 dB up to 0.4 fs
    // at 48 kHz. At 100 Hz the delay is the stage figure (G1, or G1 + G2 / 2).
    const double rate = 48000.0;
    const struct
    {
        int factor;
        double delaySamples;
    } cases[] = { { 2, delayOf8 }, { 4, delayOf8 + 0.5 * delayOf4 } };

    for (const auto& c : cases)
    {
        for (double frequencyHz : { 100.0, 4800.0, 19200.0 })
        {
            auto os = preparedOversampler (rate, c.factor);
            const double f = frequencyHz / rate;
            const auto in = testing::sine (frequencyHz, 1.0, rate, 9600);
            std::vector<double> out;
            double phases[4] = {};
            for (float x : in)
            {
                os.upsample (x, phases);
                out.push_back (os.downsample (phases));
            }

            const auto component = componentAt (out, 4800, 4800, f); // whole periods
            EXPECT_NEAR (std::abs (component), 1.0, 1e-6) << "x" << c.factor << " at " << frequencyHz;

            if (frequencyHz == 100.0)
            {
                // A sine delayed by d samples has phase -pi/2 - 2 pi f d over the window.
                const double delay = -(std::arg (component) + testing::twoPi / 4.0) / (testing::twoPi * f);
                EXPECT_NEAR (delay, c.delaySamples, 0.005) << "x" << c.factor;
            }
        }
    }
}

TEST (OversamplerTest, UpsamplingRejectsImages)
{
    // Impulse response of the up-sampler as a filter at the high rate, evaluated by DFT; the DC gain
    // is the factor (zero stuffing). A tone at fl (cycles per host sample) must come out at fl / F,
    // its images at k / F +- fl / F at least 100 dB down.
    const struct
    {
        double rateHz;
        int factor;
        double toneFl;
    } cases[] = { { 48000.0, 2, 0.05 }, { 48000.0, 2, 0.2 }, { 48000.0, 2, 0.4 },
                  { 48000.0, 4, 0.05 }, { 48000.0, 4, 0.2 }, { 48000.0, 4, 0.4 },
                  { 96000.0, 2, 0.05 }, { 96000.0, 2, 0.2 }, { 96000.0, 4, 0.2 } };

    for (const auto& c : cases)
    {
        auto os = preparedOversampler (c.rateHz, c.factor);
        std::vector<double> response;
        double phases[4] = {};
        for (int n = 0; n < 4096; ++n)
        {
            const int count = os.upsample (n == 0 ? 1.0 : 0.0, phases);
            response.insert (response.end(), phases, phases + count);
        }

        const double factor = c.factor;
        const auto gainAt = [&] (double f) { return std::abs (transformAt (response, 0, response.size(), f)); };
        EXPECT_NEAR (gainAt (c.toneFl / factor) / factor, 1.0, 1e-6) << c.rateHz << " x" << c.factor;

        std::vector<double> images { (1.0 - c.toneFl) / factor };
        if (c.factor == 4)
            images.insert (images.end(), { (1.0 + c.toneFl) / 4.0, (2.0 - c.toneFl) / 4.0 });
        for (double image : images)
            EXPECT_LT (toDb (gainAt (image) / factor), -100.0)
                << c.rateHz << " x" << c.factor << " tone " << c.toneFl << " image " << image;
    }
}

TEST (OversamplerTest, DownsamplingRejectsContentAboveHostNyquist)
{
    // A sine at the high rate, frequency fh in cycles per high-rate sample, lands at F fh folded
    // into the host band; 0.2 cycles per host sample in every case here.
    const struct
    {
        int factor;
        double fh;
        bool passes;
    } cases[] = { { 2, 0.1, true }, { 2, 0.4, false }, { 4, 0.05, true }, { 4, 0.2, false }, { 4, 0.45, false } };

    for (const auto& c : cases)
    {
        auto os = preparedOversampler (48000.0, c.factor);
        std::vector<double> out;
        double phases[4] = {};
        for (int n = 0; n < 9600; ++n)
        {
            for (int l = 0; l < c.factor; ++l)
                phases[l] = std::sin (testing::twoPi * c.fh * static_cast<double> (n * c.factor + l));
            out.push_back (os.downsample (phases));
        }

        const double level = toDb (std::abs (componentAt (out, 4800, 4800, 0.2)));
        if (c.passes)
            EXPECT_NEAR (level, 0.0, 1e-4) << "x" << c.factor << " at " << c.fh;
        else
            EXPECT_LT (level, -100.0) << "x" << c.factor << " at " << c.fh;
    }
}

TEST (OversamplerTest, StateClearsOnlyWhenFactorChanges)
{
    const auto noise = testing::noise (1.0, 64);
    const auto run = [&] (Oversampler& os)
    {
        std::vector<double> out;
        double phases[4] = {};
        for (float x : noise)
        {
            os.upsample (x, phases);
            out.push_back (os.downsample (phases));
        }
        return out;
    };

    auto fresh = preparedOversampler (48000.0, 4);
    const auto reference = run (fresh);

    auto os = preparedOversampler (48000.0, 4);
    run (os);
    os.setFactor (4); // unchanged: keeps its state, so the output differs from a fresh start
    EXPECT_NE (run (os), reference);

    os.clear();
    EXPECT_EQ (run (os), reference);

    run (os);
    os.setFactor (2);
    os.setFactor (4);
    EXPECT_EQ (run (os), reference);

    run (os);
    os.prepare (48000.0); // clears, and keeps the factor
    EXPECT_EQ (os.getFactor(), 4);
    EXPECT_EQ (run (os), reference);
}

TEST (OversamplerTest, ProcessingDoesNotAllocate)
{
    auto os = preparedOversampler (44100.0, 4);
    double phases[4] = {};
    double sum = 0.0;
    testing::ScopedAllocationCount allocations;
    for (int n = 0; n < 1000; ++n)
    {
        os.upsample (std::sin (n * 0.1), phases);
        sum += os.downsample (phases);
    }
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
} // namespace tamp
