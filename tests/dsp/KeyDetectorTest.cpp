/*
 * Feeds synthetic keys to a KeyDetector and compares the dB levels it writes with values worked
 * out by hand. A detector is prepared for a sample rate, given a cut-off and a mode, then run
 * block by block; filter state, peak decay and mean square carry over between blocks. Several
 * tests run one detector more than once and rely on that memory, so the order of their calls is
 * part of what they check.
 */
#include "dsp/KeyDetector.h"

#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tamp
{
namespace
{
constexpr double rate = 48000.0;

/** Runs a mono key through the detector in 32-sample sub-blocks, as the engine does. */
std::vector<double> detect (KeyDetector& detector, const std::vector<float>& key)
{
    // The detector is not reset here, so a second call goes on from the state the first one left.
    // process reads its input at pos but writes from the start of the pointer it is given, hence
    // out.data() + pos. A key of 2000 samples makes 62 full blocks and a last one of 16.
    std::vector<double> out (key.size());
    const float* channels[] = { key.data() };
    const int total = static_cast<int> (key.size());
    for (int pos = 0; pos < total; pos += 32)
        detector.process (channels, 1, pos, std::min (32, total - pos), out.data() + pos);
    return out;
}

double maxOf (const std::vector<double>& v, size_t from, size_t to)
{
    // The end index is exclusive, and the range must not be empty because the result is
    // dereferenced.
    return *std::max_element (v.begin() + static_cast<std::ptrdiff_t> (from),
                              v.begin() + static_cast<std::ptrdiff_t> (to));
}

double minOf (const std::vector<double>& v, size_t from, size_t to)
{
    return *std::min_element (v.begin() + static_cast<std::ptrdiff_t> (from),
                              v.begin() + static_cast<std::ptrdiff_t> (to));
}

KeyDetector preparedDetector (int mode, bool rms, float scHpfHz = 20.0f)
{
    KeyDetector d;
    // prepare comes first because the filter's coefficients depend on the sample rate. The default
    // cut-off of 20 Hz leaves the filter off.
    d.prepare (rate);
    d.setCutoff (scHpfHz);
    d.setMode (mode, rms);
    return d;
}
} // namespace

TEST (KeyDetectorTest, FilterSwitchesOnAbove20Point5Hz)
{
    const auto key = testing::noise (0.5, 2000);
    const struct
    {
        float cutoffHz;
        bool on;
    } cases[] = { { 20.0f, false }, { 20.5f, false }, { 20.6f, true }, { 21.0f, true }, { 500.0f, true } };

    for (const auto& c : cases)
    {
        auto d = preparedDetector (0, false, c.cutoffHz);
        EXPECT_EQ (d.isFilterOn(), c.on) << c.cutoffHz;

        // The dB conversion runs in vector lanes, a few ulps from std::log10; the filter moves the
        // values by far more than that.
        const auto out = detect (d, key);
        bool bypassed = true;
        for (size_t i = 0; i < key.size(); ++i)
        {
            const double reference = 20.0 * std::log10 (std::fabs (static_cast<double> (key[i])));
            // The error is absolute for levels within 1 dB of zero and relative beyond, so a level
            // of -40 dB may be off by 4e-14 dB. The off cases need noise with no sample under the
            // -120 dB floor, which the reference does not apply.
            const double error = std::abs (out[i] - reference) / std::max (1.0, std::abs (reference));
            bypassed = bypassed && error <= 1e-15;
        }
        EXPECT_EQ (bypassed, ! c.on) << c.cutoffHz << " Hz: off must be a bypass";
    }
}

TEST (KeyDetectorTest, HighPassFollowsButterworthMagnitude)
{
    // |H| = 1 / sqrt (1 + (fc / f)^4) for a second-order Butterworth high-pass.
    const struct
    {
        double frequencyHz;
        // At 10 Hz, (100 / 10)^4 = 10000 and -10 log10 (10001) = -40.000434 dB.
        double expectedDb;
    } cases[] = { { 100.0, -3.0103 }, { 1000.0, -0.000434 }, { 10.0, -40.000434 } };

    for (const auto& c : cases)
    {
        auto d = preparedDetector (0, false, 100.0f);
        const int length = static_cast<int> (rate); // 1 s; the last 0.5 s holds whole periods
        const auto out = detect (d, testing::sine (c.frequencyHz, 1.0, rate, length));
        // Mode 0 has no decay, so the output follows the rectified sine and its maximum is the
        // filter's gain. The first half is skipped to let the transient die away.
        EXPECT_NEAR (maxOf (out, out.size() / 2, out.size()), c.expectedDb, 0.01) << c.frequencyHz << " Hz";
    }
}

TEST (KeyDetectorTest, DcInTheKeyDecaysAwayWithHighPass)
{
    const auto key = testing::constant (static_cast<int> (rate), 0.5);

    auto unfiltered = preparedDetector (0, false);
    EXPECT_NEAR (detect (unfiltered, key).back(), -6.0206, 1e-3);

    auto filtered = preparedDetector (0, false, 100.0f);
    const auto out = detect (filtered, key);
    EXPECT_LT (maxOf (out, static_cast<size_t> (0.1 * rate), out.size()), -90.0);
}

TEST (KeyDetectorTest, TurningFilterOnRestartsItsState)
{
    // A settled filter passes nothing of a DC key; one restarted from zero passes the step's edge.
    const auto key = testing::constant (4800, 0.5);
    auto d = preparedDetector (0, false, 100.0f);
    detect (d, key);
    EXPECT_LT (detect (d, testing::constant (1, 0.5))[0], -90.0);

    // At 20 Hz the filter is off. Going back to 100 Hz must clear the old state, or the DC would
    // stay blocked; from zero, the first sample passes almost whole, near -6 dB.
    d.setCutoff (20.0f);
    detect (d, key);
    d.setCutoff (100.0f);
    EXPECT_GT (detect (d, testing::constant (1, 0.5))[0], -7.0);
}

TEST (KeyDetectorTest, FullScaleSineInRmsModeSettlesAtZeroDb)
{
    auto d = preparedDetector (0, true);
    EXPECT_TRUE (d.isRmsActive());
    const auto out = detect (d, testing::sine (1000.0, 1.0, rate, static_cast<int> (rate / 2)));
    // The mean square needs time to build up. For a full-scale sine it is 0.5, or -3.01 dB, so RMS
    // mode has to add 3.01 dB to read 0; the maximum and minimum together bound the ripple.
    const size_t settled = static_cast<size_t> (0.2 * rate);
    EXPECT_NEAR (maxOf (out, settled, out.size()), 0.0, 0.1);
    EXPECT_NEAR (minOf (out, settled, out.size()), 0.0, 0.1);
}

TEST (KeyDetectorTest, PeakModeFollowsWaveformAndDecayBridgesTroughs)
{
    const auto key = testing::sine (1000.0, 1.0, rate, 9600);
    const size_t from = 4800;

    auto clean = preparedDetector (0, false);
    const auto plain = detect (clean, key);
    EXPECT_NEAR (maxOf (plain, from, key.size()), 0.0, 1e-3);
    // With 48 samples per period, one step away from a zero crossing the sine is already at 0.13,
    // or -17.7 dB, so it takes a sample almost on the crossing to get below -40 dB.
    EXPECT_LT (minOf (plain, from, key.size()), -40.0);

    // Half a period is 0.5 ms: a 3 ms fall loses at most 20 log10 (exp (-0.5 / 3)) = -1.45 dB.
    auto bus = preparedDetector (1, true); // the RMS switch only acts in CLEAN
    EXPECT_FALSE (bus.isRmsActive());
    const auto held = detect (bus, key);
    EXPECT_NEAR (maxOf (held, from, key.size()), 0.0, 1e-3);
    EXPECT_GT (minOf (held, from, key.size()), -1.5);
}

TEST (KeyDetectorTest, PeakDecayFallsWithThreeMillisecondTimeConstant)
{
    for (int mode : { 1, 3, 4 })
    {
        auto d = preparedDetector (mode, false);
        EXPECT_EQ (d.getDecayMs(), 3.0);
        const auto out = detect (d, testing::impulse (300, 0, 1.0));
        // 144 samples = 3 ms at 48 kHz: one time constant, 20 log10 (1 / e) dB.
        EXPECT_NEAR (out[144], -8.685889638, 1e-6) << mode;
    }

    for (int mode : { 0, 2 })
    {
        auto d = preparedDetector (mode, false);
        EXPECT_EQ (d.getDecayMs(), 0.0);
        EXPECT_EQ (detect (d, testing::impulse (4, 0, 1.0))[1], -120.0) << mode;
    }
}

TEST (KeyDetectorTest, LevelsAreClippedAndFloored)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float sample;
        // The floor catches 1e-7, which is -140 dB, and the ceiling catches 31.6 (30 dB) and -1000
        // (60 dB by magnitude). Infinity and NaN read as silence, not as the ceiling.
        double expectedDb;
    } cases[] = { { 0.0f, -120.0 }, { 1.0e-7f, -120.0 }, { 31.6227766f, 24.0 }, { -1000.0f, 24.0 },
                  { inf, -120.0 },  { nan, -120.0 },     { 0.5f, -6.0206 } };

    for (const auto& c : cases)
    {
        auto d = preparedDetector (0, false);
        EXPECT_NEAR (detect (d, testing::constant (4, c.sample))[3], c.expectedDb, 1e-4) << c.sample;
    }
}

TEST (KeyDetectorTest, StereoKeyTakesLargerChannelAndReadsAtMostTwo)
{
    auto d = preparedDetector (0, false);
    const float left[] = { 0.5f, 0.1f };
    const float right[] = { 0.25f, -0.2f };
    // If the third channel were read, both outputs would be 12 dB. In the second sample -0.2 beats
    // 0.1, as the comparison is by magnitude.
    const float third[] = { 4.0f, 4.0f };
    const float* channels[] = { left, right, third };
    double out[2] = {};
    d.process (channels, 3, 0, 2, out);
    EXPECT_NEAR (out[0], 20.0 * std::log10 (0.5), 1e-6);
    EXPECT_NEAR (out[1], 20.0 * std::log10 (0.2), 1e-6);

    d.process (nullptr, 2, 0, 2, out); // no key at all reads as silence
    EXPECT_EQ (out[0], -120.0);
}

TEST (KeyDetectorTest, BlockKeyPeakIsClippedKeyBeforeDecayAndIsTaken)
{
    auto d = preparedDetector (1, false);
    detect (d, { 0.0f, 100.0f, 0.0f });
    EXPECT_NEAR (d.takeBlockKeyPeak(), 15.848931925, 1e-9);
    EXPECT_EQ (d.takeBlockKeyPeak(), 0.0);

    // The held peak is still decaying from the click, but the block peak reports the key itself.
    const auto out = detect (d, { 0.25f, 0.0f });
    // The fall is about 0.06 dB per sample, so three samples after the click the held level is
    // still close to 24 dB.
    EXPECT_GT (out[1], 20.0);
    EXPECT_NEAR (d.takeBlockKeyPeak(), 0.25, 1e-9);
}

TEST (KeyDetectorTest, MeanSquareIsTrackedWhileRmsIsOff)
{
    auto d = preparedDetector (0, false);
    detect (d, testing::sine (1000.0, 1.0, rate, 9600));
    EXPECT_NEAR (d.getMeanSquare(), 0.5, 0.01);

    d.setMode (0, true);
    // A silent sample reads 0 dB only because the mean square was already built up in peak mode;
    // starting from an empty one would give the floor.
    EXPECT_NEAR (detect (d, { 0.0f })[0], 0.0, 0.1);
}

TEST (KeyDetectorTest, ResetAndPrepareClearTheState)
{
    auto d = preparedDetector (1, true, 100.0f);
    detect (d, testing::noise (1.0, 1000));
    d.reset();
    EXPECT_EQ (d.getMeanSquare(), 0.0);
    EXPECT_EQ (d.takeBlockKeyPeak(), 0.0);
    // Mode 1 would still hold the noise peak here, so reading the floor shows that reset cleared
    // the decay as well.
    EXPECT_EQ (detect (d, { 0.0f })[0], -120.0);

    // After prepare at another rate the filter must be designed again for the same cut-off: kept
    // 48 kHz coefficients would put the corner at 200 Hz and read -12.3 dB here.
    d.prepare (96000.0);
    d.setCutoff (100.0f);
    const auto out = detect (d, testing::sine (100.0, 1.0, 96000.0, 96000));
    EXPECT_NEAR (maxOf (out, 48000, 96000), -3.0103, 0.01);
}

TEST (KeyDetectorTest, ProcessDoesNotAllocate)
{
    auto d = preparedDetector (0, true, 120.0f);
    const auto key = testing::noise (1.0, 256);
    const float* channels[] = { key.data(), key.data() };
    double out[32] = {};
    // Counting starts here, after the key and the detector have been set up, so only process is
    // measured, with the filter and RMS both on.
    testing::ScopedAllocationCount allocations;
    for (int pos = 0; pos < 256; pos += 32)
        d.process (channels, 2, pos, 32, out);
    EXPECT_EQ (allocations.count(), 0u);
}
} // namespace tamp
