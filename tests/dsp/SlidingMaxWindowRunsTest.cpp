// A run of key values through the window at once must leave the values and the window's state
// exactly as stepping them one at a time does, with and without a window.
#include "dsp/SlidingMaxWindow.h"
#include "support/LaneChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tamp
{
using testing::bitsOf;

TEST (SlidingMaxWindowRuns, GiveWhatStepGivesValueByValue)
{
    // Window lengths change between runs, as hold and lookahead do: none, short, none, long.
    const int lengths[] = { 0, 5, 0, 0, 40, 0, 3 };
    SlidingMaxWindow byRuns, byValues;
    byRuns.prepare (64);
    byValues.prepare (64);

    int mismatches = 0, position = 0;
    for (int round = 0; round < 30; ++round)
    {
        const int windowLength = lengths[round % 7];
        const int n = 1 + (round * 7) % 32;
        const double rangeLimitDb = round % 3 == 0 ? -6.0 : 24.0;
        std::vector<double> values (static_cast<size_t> (n));
        for (auto& v : values)
            v = 30.0 * std::sin (0.19 * position++) - 10.0;
        if (round == 4)
            values[0] = -0.0;

        std::vector<double> expected = values;
        for (auto& v : expected)
            v = byValues.step (v, windowLength, rangeLimitDb);
        byRuns.stepAll (values.data(), n, windowLength, rangeLimitDb);

        for (size_t i = 0; i < values.size(); ++i)
            if (bitsOf (values[i]) != bitsOf (expected[i]))
                ++mismatches;
        EXPECT_EQ (byRuns.size(), byValues.size()) << "round " << round;
    }
    EXPECT_EQ (mismatches, 0);
}
} // namespace tamp
