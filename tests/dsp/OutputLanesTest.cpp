// The output samples finished in vector lanes must be, bit for bit, each value times its fade and
// duck gain, clamped to the limit with NaN passing, as a float, with the peak the largest size
// among the clamped values and whether all of them were finite before the clamp.
#include "dsp/OutputLanes.h"
#include "support/LaneChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tamp
{
using testing::bitsOf;
using testing::onEveryInstructionSet;

namespace
{
// Lies below the largest float, about 3.4028e38, so a clamped value stays finite when converted.
constexpr double limit = 3.0000000054977558e38;

// What finish must give for one run length. Values and floats hold one entry per sample, peaks and
// finite one per run: 211 samples in runs of 32 give 7 of the latter.
struct Expected
{
    std::vector<double> values;
    std::vector<float> floats;
    std::vector<double> peaks; // after each run
    std::vector<bool> finite; // of each run
};

/** The one-sample form over the same runs. */
Expected expectedRuns (const std::vector<double>& in, const std::vector<double>& fade, const double* duck, int run,
                       double startPeak)
{
    Expected e;
    double peak = startPeak;
    for (size_t at = 0; at < in.size(); at += static_cast<size_t> (run))
    {
        // The flag starts afresh with each run, whereas the peak carries on from run to run.
        bool finite = true;
        for (size_t i = at; i < std::min (in.size(), at + static_cast<size_t> (run)); ++i)
        {
            // Fade comes first and duck second, each product rounded; multiplying the two gains
            // together beforehand could change the last bit.
            double w = in[i] * fade[i];
            if (duck != nullptr)
                w *= duck[i];
            // This has to precede the clamp, which turns an infinity into the limit and would hide
            // it. A finite value beyond the limit leaves the flag true: 1e39 at index 206 times
            // its fade of 0.381 is 3.81e38, clamped but finite.
            if (! std::isfinite (w))
                finite = false;
            // Both comparisons are false for NaN, so it falls through unchanged.
            w = w < -limit ? -limit : (w > limit ? limit : w);
            e.values.push_back (w);
            e.floats.push_back (static_cast<float> (w));
            // The argument order matters: std::max returns its first argument when the comparison
            // is false, so a NaN sample leaves the peak as it was.
            peak = std::max (peak, std::abs (w));
        }
        e.peaks.push_back (peak);
        e.finite.push_back (finite);
    }
    return e;
}
} // namespace

TEST (OutputLanes, FinishScalesClampsConvertsAndTracksThePeak)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double specials[] = { 0.0,
                                -0.0,
                                1e-310,
                                -1e-310,
                                inf,
                                -inf,
                                nan,
                                1e39,
                                -1e39,
                                limit,
                                std::nextafter (limit, inf),
                                -std::nextafter (limit, inf),
                                3.4e38,
                                1.0 + 1e-9 };
    const size_t specialCount = sizeof (specials) / sizeof (specials[0]);
    std::vector<double> in, fade, duck;
    for (int i = 0; i < 211; ++i)
    {
        const double x = 1.3 * std::sin (0.37 * i) + 1e-7 * i;
        // Specials sit in runs with and without one, so both finite results show.
        in.push_back (i % 29 == 3 ? specials[static_cast<size_t> (i / 29) % specialCount]
                                  : (i % 7 == 5 ? specials[static_cast<size_t> (i) % specialCount] * 1e-30 : x));
        fade.push_back (i % 3 == 0 ? 1.0 : 0.999 - 0.003 * i);
        duck.push_back (i % 5 == 0 ? 1.0 : 0.5 + 0.0021 * i);
    }
    in[100] = 2e38; // times a duck gain above 1 it goes past the limit
    duck[100] = 1.7;
    // Without this the fade here would be 0.699 and the ducked product about 2.38e38, under the
    // limit. With 1 it is 3.4e38 and gets clamped, while the run without ducking keeps 2e38.
    fade[100] = 1.0;

    onEveryInstructionSet (
        [&]
        {
            for (const bool ducked : { false, true })
                for (const int run : { 1, 2, 3, 5, 8, 13, 31, 32 })
                    for (const double startPeak : { 0.0, 0.5, 1e30 })
                    {
                        SCOPED_TRACE (::testing::Message() << (ducked ? "ducked" : "not ducked") << ", runs of " << run
                                                           << ", from " << startPeak);
                        const auto expected = expectedRuns (in, fade, ducked ? duck.data() : nullptr, run, startPeak);
                        // finish works in place, so each combination starts from a new copy of the
                        // input.
                        std::vector<double> values = in;
                        std::vector<float> floats (in.size(), 7.0f);
                        double peak = startPeak;
                        int mismatches = 0;
                        for (size_t at = 0, r = 0; at < in.size(); at += static_cast<size_t> (run), ++r)
                        {
                            const int n = static_cast<int> (std::min (in.size() - at, static_cast<size_t> (run)));
                            const auto written = outputlanes::finish (values.data() + at, fade.data() + at,
                                                                      ducked ? duck.data() + at : nullptr, limit,
                                                                      floats.data() + at, n, peak);
                            // The returned peak is the next call's starting peak. Checking it
                            // after every call, with r counting the runs, catches a wrong peak
                            // that a later, larger sample would cover up.
                            peak = written.peak;
                            if (bitsOf (peak) != bitsOf (expected.peaks[r]) || written.finite != expected.finite[r])
                                ++mismatches;
                        }
                        for (size_t i = 0; i < in.size(); ++i)
                            if (bitsOf (values[i]) != bitsOf (expected.values[i])
                                || bitsOf (floats[i]) != bitsOf (expected.floats[i]))
                                ++mismatches;
                        EXPECT_EQ (mismatches, 0);
                        // Makes sure the reference holds at least one run that is not finite;
                        // otherwise a finish that reported true for everything would pass.
                        EXPECT_NE (std::count (expected.finite.begin(), expected.finite.end(), false), 0);
                    }
        });
}
} // namespace tamp
