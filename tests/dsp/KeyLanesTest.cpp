// The key magnitudes in vector lanes must be, bit for bit, the larger of each magnitude and the
// clamped finite sample's size, on the widest instruction set and the baseline one.
#include "dsp/KeyLanes.h"
#include "dsp/VectorMaths.h"
#include "support/LaneChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace tamp
{
using testing::bitsOf;
using testing::onEveryInstructionSet;

namespace
{
/** The stated rule for one sample: 0 for a sample that is not finite, else its size clamped to limit. */
float expectedMagnitude (float magnitude, float sample, float limit)
{
    const float size = std::isfinite (sample) ? std::min (std::fabs (sample), limit) : 0.0f;
    return magnitude < size ? size : magnitude;
}
} // namespace

TEST (KeyLanes, RaiseEachMagnitudeToItsClampedFiniteSample)
{
    const float limit = 64.0f;
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> key, start;
    const float specials[] = { 0.0f,
                               -0.0f,
                               1e-40f,
                               -1e-40f,
                               63.99f,
                               64.0f,
                               64.01f,
                               -64.01f,
                               1e30f,
                               -1e30f,
                               inf,
                               -inf,
                               std::numeric_limits<float>::quiet_NaN(),
                               0.5f,
                               -0.75f };
    for (int i = 0; i < 211; ++i)
    {
        key.push_back (i % 3 == 0 ? specials[i % 15] : std::sin (0.37f * static_cast<float> (i)) * 70.0f);
        start.push_back (i % 5 == 0 ? 0.0f : std::fabs (std::cos (0.11f * static_cast<float> (i))) * 40.0f);
    }

    onEveryInstructionSet (
        [&]
        {
            for (int run : { 1, 3, 7, 16, 32, 33 })
            {
                auto magnitudes = start;
                for (size_t at = 0; at < key.size(); at += static_cast<size_t> (run))
                {
                    const int n = static_cast<int> (std::min (key.size() - at, static_cast<size_t> (run)));
                    keylanes::raiseToMagnitudes (key.data() + at, limit, magnitudes.data() + at, n);
                }
                int mismatches = 0;
                for (size_t i = 0; i < key.size(); ++i)
                    if (bitsOf (magnitudes[i]) != bitsOf (expectedMagnitude (start[i], key[i], limit)))
                        ++mismatches;
                EXPECT_EQ (mismatches, 0) << "runs of " << run;
            }
        });
}
} // namespace tamp
