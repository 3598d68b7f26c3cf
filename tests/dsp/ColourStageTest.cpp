#include "dsp/ColourStage.h"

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
constexpr double rate = 48000.0;

/** A stage at 48 kHz with the given emphasis gain. */
ColourStage preparedStage (double tiltDb)
{
    ColourStage stage;
    stage.setRate (rate);
    stage.setTilt (tiltDb);
    return stage;
}

std::vector<double> saturateAll (ColourStage& stage, const std::vector<double>& x, ColourStage::Targets t)
{
    const double h = t.drive >= 0.001 ? std::atanh (t.bias) : 0.0;
    std::vector<double> out;
    out.reserve (x.size());
    for (double v : x)
        out.push_back (stage.saturate (v, t.drive, t.bias, h));
    return out;
}

std::vector<double> sineWave (double frequencyHz, double amplitude, int length)
{
    std::vector<double> out (static_cast<size_t> (length));
    for (size_t n = 0; n < out.size(); ++n)
        out[n] = amplitude * std::sin (testing::twoPi * frequencyHz * static_cast<double> (n) / rate);
    return out;
}

/** Amplitude of the tone at frequencyHz over the last `length` samples (whole periods). */
double amplitudeAt (const std::vector<double>& x, double frequencyHz, size_t length)
{
    const size_t from = x.size() - length;
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < length; ++i)
        sum += x[from + i] * std::polar (1.0, -testing::twoPi * frequencyHz * static_cast<double> (i) / rate);
    return std::abs (sum) * 2.0 / static_cast<double> (length);
}

constexpr int clean = 0, bus = 1, fet = 2, opto = 3, variMu = 4;
} // namespace

TEST (ColourStageTest, TargetsByMode)
{
    const struct
    {
        double colour;
        int mode;
        double grDb;
        double thresholdDrive;
        double drive;
        double bias;
    } cases[] = {
        { 0.001, fet, 10.0, 1.0, 0.0, 0.0 }, // below 0.2 % colour: off in every mode
        { 0.001, bus, 0.0, 1.0, 0.0, 0.0 },
        { 1.0, clean, 10.0, 1.0, 0.0, 0.0 },
        { 1.0, 7, 10.0, 1.0, 0.0, 0.0 }, // unknown mode: clean
        { 0.5, bus, 0.0, 1.0, 0.25, 0.03573257030597929 }, // 2 x 10^(-65/20) / 0.031475
        { 1.0, bus, 20.0, 3.0, 0.25, 0.3573257030597929 }, // 2 x 10^(-45/20) / 0.031475
        { 1.1, bus, 0.0, 1.0, 0.25, 0.4 }, // asymmetry capped
        { 1.0, fet, 0.0, 1.0, 0.78, 0.025 }, // 2 x 0.39
        { 1.0, fet, 30.0, 1.0, 3.5, 0.025 }, // 2 x (0.068 x 20 + 0.39), reduction capped at 20
        { 0.5, fet, 10.0, 2.0, 1.75, 0.025 }, // 0.068 x 2 x 10 + 0.39
        { 1.0, fet, -5.0, 1.0, 0.78, 0.025 }, // negative reduction counts as none
        { 1.0, opto, 0.0, 1.0, 1.0, 0.063 }, // k = 0.5
        // u = 10^(-6/20) = 0.5011872336; k = (sqrt (0.4988127664 x 18.6 + 0.25) - 0.5) x 0.75 + 0.5
        { 0.5, opto, 6.0, 1.0, 2.4400493662500295, 0.012909574878155241 },
        // u = 0.01; k = (sqrt (0.99 x 18.6 + 0.25) - 0.5) x 1.5 + 0.5 = 6.2302777718
        { 1.0, opto, 40.0, 2.0, 12.460555543648583, 0.005055954349652771 },
        { 0.5, variMu, 20.0, 1.0, 2.2, 0.02 }, // 20 x 0.1 + 0.2
        { 1.0, variMu, 0.0, 1.0, 0.4, 0.02 },
        { 0.25, variMu, 50.0, 0.5, 0.6, 0.02 }, // 0.5 x (20 x 0.05 + 0.2)
    };

    for (const auto& c : cases)
    {
        const auto t = ColourStage::targets (c.colour, c.mode, c.grDb, c.thresholdDrive);
        EXPECT_NEAR (t.drive, c.drive, 1e-12) << "mode " << c.mode << " colour " << c.colour << " GR " << c.grDb;
        EXPECT_NEAR (t.bias, c.bias, 1e-12) << "mode " << c.mode << " colour " << c.colour << " GR " << c.grDb;
    }
}

TEST (ColourStageTest, DriveBelowOneThousandthIsExactPassthrough)
{
    for (double tilt : { 0.0, 6.0 })
    {
        auto stage = preparedStage (tilt);
        const auto noise = testing::noise (2.0, 500);
        for (float v : noise)
        {
            const double x = v;
            ASSERT_EQ (stage.saturate (x, 0.0009, 0.3, 0.0), x);
            ASSERT_EQ (stage.saturate (x, 0.0, 0.0, 0.0), x);
        }
    }
}

TEST (ColourStageTest, QuietSignalPassesAtUnityGain)
{
    // -60 dBFS at 1 kHz: the normalised tanh has slope 1 at zero and the emphasis pair cancels, so
    // only the 5 Hz blocker (1 - z^-1) / (1 - p z^-1), p = exp (-2 pi 5 / 48000), is left.
    const std::complex<double> z = std::polar (1.0, testing::twoPi * 1000.0 / rate);
    const double p = std::exp (-testing::twoPi * 5.0 / rate);
    const double blockerGain = std::abs ((1.0 - 1.0 / z) / (1.0 - p / z));

    const struct
    {
        int mode;
        double tiltDb;
    } cases[] = { { fet, 4.0 }, { variMu, 6.0 }, { bus, 0.0 }, { opto, 0.0 } };

    for (const auto& c : cases)
    {
        auto stage = preparedStage (c.tiltDb);
        const auto t = ColourStage::targets (1.0, c.mode, 0.0, 1.0);
        ASSERT_GT (t.drive, 0.01);
        const auto out = saturateAll (stage, sineWave (1000.0, 0.001, 48000), t);
        EXPECT_NEAR (amplitudeAt (out, 1000.0, 24000) / 0.001, blockerGain, 1e-5) << "mode " << c.mode;
        EXPECT_NEAR (blockerGain, 1.0, 5e-4); // within 0.005 dB of unity
    }
}

TEST (ColourStageTest, LoudSignalGainsOddAndEvenHarmonics)
{
    // FET at colour 100 %, no reduction, threshold drive 1: drive 0.78, bias 0.025.
    auto fetStage = preparedStage (4.0);
    const auto out = saturateAll (fetStage, sineWave (1000.0, 1.0, 48000), ColourStage::targets (1.0, fet, 0.0, 1.0));
    const double fundamental = amplitudeAt (out, 1000.0, 24000);
    EXPECT_GT (amplitudeAt (out, 3000.0, 24000) / fundamental, 1e-3);
    EXPECT_GT (amplitudeAt (out, 2000.0, 24000) / fundamental, 1e-5);

    // CLEAN: no drive, so the output is the input.
    auto cleanStage = preparedStage (0.0);
    const auto in = sineWave (1000.0, 1.0, 4800);
    EXPECT_EQ (saturateAll (cleanStage, in, ColourStage::targets (1.0, clean, 10.0, 1.0)), in);
}

TEST (ColourStageTest, EmphasisPairIsTransparentAtSmallLevels)
{
    // With the saturator near linear, a 6 dB tilt must give the same output as no tilt at all.
    const ColourStage::Targets t { 0.4, 0.02 };
    auto tilted = preparedStage (6.0);
    auto flat = preparedStage (0.0);
    ASSERT_TRUE (tilted.isEmphasisOn());
    ASSERT_FALSE (flat.isEmphasisOn());

    std::vector<double> in;
    for (float v : testing::noise (1.0e-4, 4800))
        in.push_back (v);
    const auto a = saturateAll (tilted, in, t);
    const auto b = saturateAll (flat, in, t);
    double worst = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
        worst = std::fmax (worst, std::fabs (a[i] - b[i]));
    EXPECT_LT (worst, 1.0e-9);
}

TEST (ColourStageTest, EmphasisSaturatesLowFrequenciesHarder)
{
    // The 90 Hz low shelf lifts 50 Hz by about 6 dB before the tanh, and 5 kHz hardly at all.
    const ColourStage::Targets t { 2.0, 0.02 };
    const auto thirdHarmonicShare = [&] (double tiltDb, double frequencyHz)
    {
        auto stage = preparedStage (tiltDb);
        const auto out = saturateAll (stage, sineWave (frequencyHz, 0.3, 48000), t);
        return amplitudeAt (out, 3.0 * frequencyHz, 24000) / amplitudeAt (out, frequencyHz, 24000);
    };

    EXPECT_GT (thirdHarmonicShare (6.0, 50.0), 2.0 * thirdHarmonicShare (0.0, 50.0));
    EXPECT_NEAR (thirdHarmonicShare (6.0, 5000.0) / thirdHarmonicShare (0.0, 5000.0), 1.0, 0.05);
}

TEST (ColourStageTest, DcBlockerCornerFollowsRate)
{
    // The blocker is -3 dB at 5 Hz at any rate and removes a steady offset.
    for (double r : { 48000.0, 192000.0 })
    {
        ColourStage stage;
        stage.setRate (r);
        EXPECT_EQ (stage.getRate(), r);
        std::vector<double> in (static_cast<size_t> (4.0 * r));
        for (size_t n = 0; n < in.size(); ++n)
            in[n] = 1.0e-3 * std::sin (testing::twoPi * 5.0 * static_cast<double> (n) / r);

        std::vector<double> out;
        for (double v : in)
            out.push_back (stage.saturate (v, 0.25, 0.0, 0.0));

        // Last two seconds: ten whole periods.
        const size_t length = static_cast<size_t> (2.0 * r);
        std::complex<double> sum = 0.0;
        for (size_t i = 0; i < length; ++i)
            sum += out[out.size() - length + i] * std::polar (1.0, -testing::twoPi * 5.0 * static_cast<double> (i) / r);
        EXPECT_NEAR (std::abs (sum) * 2.0 / static_cast<double> (length) / 1.0e-3, std::sqrt (0.5), 2e-3) << r;
    }

    auto stage = preparedStage (0.0);
    const auto out = saturateAll (stage, std::vector<double> (48000, 0.1), { 0.5, 0.0 });
    EXPECT_LT (std::fabs (out.back()), 1e-6);
}

TEST (ColourStageTest, StatesRestartWhenDriveDropsOrRateIsSet)
{
    const ColourStage::Targets t { 1.0, 0.025 };
    std::vector<double> in;
    for (float v : testing::noise (0.5, 256))
        in.push_back (v + 0.2);

    auto fresh = preparedStage (4.0);
    const auto reference = saturateAll (fresh, in, t);

    auto stage = preparedStage (4.0);
    saturateAll (stage, in, t);
    EXPECT_NE (saturateAll (stage, in, t), reference);

    EXPECT_EQ (stage.saturate (0.3, 0.0, 0.0, 0.0), 0.3); // drive off for one sample
    EXPECT_EQ (saturateAll (stage, in, t), reference);

    stage.setRate (rate);
    EXPECT_EQ (saturateAll (stage, in, t), reference);

    stage.clear();
    EXPECT_EQ (saturateAll (stage, in, t), reference);
}

TEST (ColourStageTest, TiltChangesBelowTolerancesAreIgnored)
{
    ColourStage stage;
    stage.setTilt (0.05);
    EXPECT_FALSE (stage.isEmphasisOn());
    EXPECT_EQ (stage.getTiltDb(), 0.05);

    stage.setTilt (4.0);
    EXPECT_TRUE (stage.isEmphasisOn());
    stage.setTilt (4.0 + 1e-10);
    EXPECT_EQ (stage.getTiltDb(), 4.0);

    stage.setTilt (0.0); // the pair stays in but becomes transparent
    EXPECT_TRUE (stage.isEmphasisOn());
    EXPECT_EQ (stage.getTiltDb(), 0.0);
}

TEST (ColourStageTest, SaturateDoesNotAllocate)
{
    auto stage = preparedStage (6.0);
    const auto t = ColourStage::targets (0.7, variMu, 8.0, 1.0);
    const double h = std::atanh (t.bias);
    double sum = 0.0;
    testing::ScopedAllocationCount allocations;
    for (int n = 0; n < 4096; ++n)
        sum += stage.saturate (std::sin (n * 0.05), t.drive, t.bias, h);
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
} // namespace tamp
