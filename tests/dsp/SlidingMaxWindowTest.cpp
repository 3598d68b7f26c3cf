#include "dsp/SlidingMaxWindow.h"
#include "dsp/RangeLimit.h"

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
constexpr double noLimit = 24.0;
constexpr double silenceDb = -120.0;

/** Engine capacity at 48 kHz: 500 ms of hold plus 20 ms of lookahead plus 4. */
constexpr int capacityAt48k = 24000 + 960 + 4;

/** Hard-knee downward compressor curve: gain (dB, <= 0) = (1 / ratio - 1) x overshoot. */
class HardKneeModel : public EnvelopeModel
{
public:
    HardKneeModel (double thresholdDb, double ratio) : threshold (thresholdDb), slope (1.0 / ratio - 1.0) {}

    void prepare (double) override {}
    void reset() override {}
    void setParams (const ModelParams&) override {}
    void process (const double*, double*, int) override {}
    double staticGainDb (double keyDb) const override { return keyDb > threshold ? (keyDb - threshold) * slope : 0.0; }
    ModelState getState() const override { return {}; }
    void setState (const ModelState&) override {}

private:
    double threshold;
    double slope;
};
} // namespace

TEST (SlidingMaxWindowTest, HoldKeepsAClickForExactlyTheWindowLength)
{
    // hold 100 ms at 48 kHz: the click's value stays for the 4800 samples after it.
    SlidingMaxWindow w;
    w.prepare (capacityAt48k);
    EXPECT_EQ (w.capacity(), capacityAt48k);
    const int n = 4800;

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (w.step (silenceDb, n, noLimit), silenceDb);

    EXPECT_EQ (w.step (-3.0, n, noLimit), -3.0);
    for (int i = 1; i <= n; ++i)
        ASSERT_EQ (w.step (silenceDb, n, noLimit), -3.0) << i;
    EXPECT_EQ (w.step (silenceDb, n, noLimit), silenceDb);
}

TEST (SlidingMaxWindowTest, MatchesBruteForceMaximum)
{
    // Values quantised to whole dB so that equal values (ties) occur often.
    const auto noise = testing::noise (1.0, 3000, 99u);
    std::vector<double> key;
    for (float v : noise)
        key.push_back (std::round (static_cast<double> (v) * 20.0) - 30.0);

    for (int n : { 1, 2, 7, 100, 999 })
    {
        SlidingMaxWindow w;
        w.prepare (1024);
        for (size_t i = 0; i < key.size(); ++i)
        {
            const size_t from = i >= static_cast<size_t> (n) ? i - static_cast<size_t> (n) : 0;
            const double expected = *std::max_element (key.begin() + static_cast<std::ptrdiff_t> (from),
                                                       key.begin() + static_cast<std::ptrdiff_t> (i + 1));
            ASSERT_EQ (w.step (key[i], n, noLimit), expected) << "N " << n << " at " << i;
        }
    }
}

TEST (SlidingMaxWindowTest, WindowShorterThanOneOrUnpreparedPassesThrough)
{
    SlidingMaxWindow unprepared;
    EXPECT_EQ (unprepared.capacity(), 0);
    EXPECT_EQ (unprepared.step (-5.0, 10, noLimit), -5.0);
    EXPECT_EQ (unprepared.step (-50.0, 10, noLimit), -50.0);

    SlidingMaxWindow w;
    w.prepare (64);
    w.step (0.0, 10, noLimit);
    EXPECT_EQ (w.step (-50.0, 0, noLimit), -50.0);
    EXPECT_EQ (w.size(), 0);
    // The earlier loud value is forgotten once the window was switched off.
    EXPECT_EQ (w.step (-60.0, 10, noLimit), -60.0);
}

TEST (SlidingMaxWindowTest, ResultIsClampedAtRangeLimit)
{
    SlidingMaxWindow w;
    w.prepare (64);
    EXPECT_EQ (w.step (0.0, 0, -10.0), -10.0);
    EXPECT_EQ (w.step (0.0, 4, -10.0), -10.0);
    EXPECT_EQ (w.step (-20.0, 4, -10.0), -10.0);
    EXPECT_EQ (w.step (-20.0, 0, -10.0), -20.0);
}

TEST (SlidingMaxWindowTest, OverlongWindowDropsOldestEntry)
{
    // A falling ramp fills the queue; with N beyond the capacity it holds the last C values.
    SlidingMaxWindow w;
    w.prepare (8);
    double last = 0.0;
    for (int i = 0; i < 20; ++i)
        last = w.step (-static_cast<double> (i), 100, noLimit);
    EXPECT_EQ (last, -12.0);
    EXPECT_EQ (w.size(), 8);
}

TEST (SlidingMaxWindowTest, ResetAndPrepareEmptyTheQueue)
{
    SlidingMaxWindow w;
    w.prepare (64);
    for (int i = 0; i < 40; ++i)
        w.step (-static_cast<double> (i), 50, noLimit);
    w.reset();
    EXPECT_EQ (w.size(), 0);
    EXPECT_EQ (w.step (-90.0, 50, noLimit), -90.0);

    // A smaller capacity after prepare must not keep indices into the old arrays.
    for (int i = 0; i < 40; ++i)
        w.step (-static_cast<double> (i), 50, noLimit);
    w.prepare (4);
    EXPECT_EQ (w.capacity(), 4);
    EXPECT_EQ (w.step (-90.0, 2, noLimit), -90.0);
}

TEST (SlidingMaxWindowTest, StepDoesNotAllocate)
{
    SlidingMaxWindow w;
    w.prepare (capacityAt48k);
    testing::ScopedAllocationCount allocations;
    for (int i = 0; i < 10000; ++i)
        w.step (std::sin (i * 0.01) * 40.0 - 40.0, 5000, noLimit);
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (RangeLimitTest, ClampsKeyWhereReductionReachesRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double rangeDb;
        double thresholdDb;
        double ratio;
        double expectedDb;
    } cases[] = {
        { 6.0, -18.0, 4.0, -10.0 }, // 8 dB over at 3/4 slope is 6 dB
        { 0.0, -18.0, 4.0, -18.0 }, // no reduction at all: the threshold
        { 20.0, -40.0, 2.0, 0.0 }, // 40 dB over at 1/2 slope
        { 59.9, -60.0, 100.0, -60.0 + 59.9 / 0.99 }, // just below the off point
        { 59.95, -60.0, 100.0, noLimit }, // off from 59.95 dB on
        { 60.0, -60.0, 100.0, noLimit },
        { 40.0, -18.0, 4.0, noLimit }, // 42 dB over at +24 dB gives only 31.5 dB of reduction
        { 31.5, -18.0, 4.0, noLimit }, // exactly the reduction at +24 dB: not more than the range
        { nan, -18.0, 4.0, noLimit },
    };

    for (const auto& c : cases)
    {
        const HardKneeModel model (c.thresholdDb, c.ratio);
        const double limit = computeRangeLimitDb (c.rangeDb, model);
        EXPECT_NEAR (limit, c.expectedDb, 1e-9) << c.rangeDb << " dB range";
        if (c.expectedDb < noLimit)
        {
            EXPECT_LE (-model.staticGainDb (limit), c.rangeDb + 1e-12) << "the limit never exceeds the range";
        }
    }
}
} // namespace tamp
