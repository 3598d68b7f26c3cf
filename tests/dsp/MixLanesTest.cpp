// The host-rate products and mixes in vector lanes must be, bit for bit, their one-value
// expressions, each product and sum rounded on its own.
#include "dsp/MixLanes.h"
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

// Runs scale and mix over the same 131 values in several run lengths and compares both with scalar
// expressions. 131 is prime, so each length but 1 also ends on a shorter call, such as 3 values
// after four runs of 32.
TEST (MixLanes, ScaleAndMixAreTheirExpressionsBitForBit)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double specials[] = { 0.0, -0.0, 1e-310, inf, -inf, nan, 1e308, 1.0 };
    std::vector<double> dry, wet, makeup, mix;
    for (int i = 0; i < 131; ++i)
    {
        // Values whose products and sums round differently when fused into a multiply-add.
        dry.push_back (i % 11 == 3 ? specials[static_cast<size_t> (i / 11) % 8] : 0.7 * std::sin (0.31 * i) + 1e-9);
        wet.push_back (1.0 / 3.0 + 0.01 * std::cos (0.17 * i));
        // The special values fall on other indices than those in dry (5, 18, 31 against 3, 14,
        // 25), and within 131 entries the two never meet, so each one is multiplied by an ordinary
        // factor.
        makeup.push_back (i % 13 == 5 ? specials[static_cast<size_t> (i / 13) % 8] : 1.1 + 1e-7 * i);
        mix.push_back (0.3 + 0.005 * i);
    }

    onEveryInstructionSet (
        [&]
        {
            for (const int run : { 1, 2, 3, 5, 8, 13, 32 })
            {
                std::vector<double> scaled (dry.size(), 7.0), mixed (dry.size(), 7.0);
                for (size_t at = 0; at < dry.size(); at += static_cast<size_t> (run))
                {
                    const int n = static_cast<int> (std::min (dry.size() - at, static_cast<size_t> (run)));
                    mixlanes::scale (dry.data() + at, makeup.data() + at, scaled.data() + at, n);
                    mixlanes::mix (dry.data() + at, wet.data() + at, makeup.data() + at, mix.data() + at,
                                   mixed.data() + at, n);
                }
                int mismatches = 0;
                for (size_t i = 0; i < dry.size(); ++i)
                {
                    const double product = dry[i] * makeup[i];
                    // The order of operations is part of what is checked, since an algebraically
                    // equal regrouping may round differently. With dry 0.4, wet 0.5, makeup 1.2
                    // and mix 0.5, the shaped difference is 0.6 - 0.4 = 0.2 and the result 0.4 +
                    // 0.2 * 0.5 = 0.5.
                    const double shaped = wet[i] * makeup[i] - dry[i];
                    const double expected = dry[i] + shaped * mix[i];
                    if (bitsOf (scaled[i]) != bitsOf (product) || bitsOf (mixed[i]) != bitsOf (expected))
                        ++mismatches;
                }
                EXPECT_EQ (mismatches, 0) << "runs of " << run;
            }
        });
}
} // namespace tamp
