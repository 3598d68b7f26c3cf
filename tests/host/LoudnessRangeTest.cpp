// The loudness range computed from short-term loudness values, against figures worked out by
// hand from the definition: absolute gate at -70 LUFS, relative gate 20 LU below the power mean,
// 95th minus 10th percentile at the ranks round ((n - 1) p) of the sorted survivors.

#include "fenmo-render/LoudnessRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using tamp::render::loudnessRangeLu;

std::vector<double> repeated (double lufs, int count)
{
    return std::vector<double> (static_cast<size_t> (count), lufs);
}

std::vector<double> joined (std::vector<double> a, const std::vector<double>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

std::vector<double> ramp (double fromLufs, int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back (fromLufs + i);
    return values;
}

TEST (LoudnessRangeTest, GatesAndPercentilesFollowTheDefinition)
{
    struct Case
    {
        const char* what;
        std::vector<double> shortTerm;
        double expectedLu;
    };
    const Case cases[] = {
        { "steady", repeated (-23.0, 50), 0.0 },
        // 100 values, half at -30, half at -20: rank 10 is -30, rank 94 is -20.
        { "two halves", joined (repeated (-30.0, 50), repeated (-20.0, 50)), 10.0 },
        // The power mean of 90 × -20 and 10 × -60 is -20.46 LUFS, so the relative gate at
        // -40.46 removes the quiet values and nothing varies.
        { "relative gate", joined (repeated (-60.0, 10), repeated (-20.0, 90)), 0.0 },
        // -80 fails the absolute gate; without it the 10th percentile would land on it.
        { "absolute gate", joined (repeated (-80.0, 30), joined (repeated (-30.0, 50), repeated (-20.0, 50))), 10.0 },
        // -30 .. -11 in 1 LU steps (all within 20 LU of the mean): ranks round (1.9) = 2 and
        // round (18.05) = 18, that is -28 and -12.
        { "ramp", ramp (-30.0, 20), 16.0 },
    };
    for (const auto& c : cases)
    {
        const auto range = loudnessRangeLu (c.shortTerm);
        ASSERT_TRUE (range.has_value()) << c.what;
        EXPECT_NEAR (*range, c.expectedLu, 1e-9) << c.what;
    }
}

TEST (LoudnessRangeTest, NoWindowAboveTheAbsoluteGateHasNoRange)
{
    const double silence = -std::numeric_limits<double>::infinity();
    EXPECT_FALSE (loudnessRangeLu ({}).has_value());
    EXPECT_FALSE (loudnessRangeLu ({ silence, silence, -75.0 }).has_value());
    EXPECT_FALSE (loudnessRangeLu ({ std::nan (""), -90.0 }).has_value());
}
} // namespace
