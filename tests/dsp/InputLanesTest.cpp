// The input samples read in vector lanes must be, bit for bit, each finite sample as a double and
// 0 for the others, with the peak the largest size among them and the peak before.
#include "dsp/InputLanes.h"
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

// Feeds 173 samples through readFinite in consecutive calls, handing each call the peak the
// previous one returned, then compares outputs and final peak with a plain scalar loop. As 173 is
// prime, every run length but 1 ends on a shorter call: runs of 32 leave 13 samples.
TEST (InputLanes, ReadFiniteSamplesAndTheirPeak)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = { 0.0f, -0.0f, 1e-40f, -3e38f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1.0f };
    std::vector<float> in;
    for (int i = 0; i < 173; ++i)
        in.push_back (i % 4 == 1 ? specials[i % 8] : 0.9f * std::sin (0.23f * static_cast<float> (i)));

    onEveryInstructionSet (
        [&]
        {
            for (int run : { 1, 2, 5, 8, 31, 32 })
                for (double startPeak : { 0.0, 0.5, 10.0 })
                {
                    // The fill of 7 is a value no input can produce, so an output left unwritten
                    // counts as a mismatch.
                    std::vector<double> out (in.size(), 7.0);
                    double peak = startPeak, expectedPeak = startPeak;
                    int mismatches = 0;
                    for (size_t at = 0; at < in.size(); at += static_cast<size_t> (run))
                    {
                        const int n = static_cast<int> (std::min (in.size() - at, static_cast<size_t> (run)));
                        peak = inputlanes::readFinite (in.data() + at, out.data() + at, n, peak);
                    }
                    for (size_t i = 0; i < in.size(); ++i)
                    {
                        // Comparing bits tells -0.0 from 0.0: a negative zero is finite and must
                        // keep its sign, while an infinity must become positive zero.
                        const double expected = std::isfinite (in[i]) ? static_cast<double> (in[i]) : 0.0;
                        // A maximum does not depend on where the runs are cut, so one pass serves
                        // for every run length. A start of 10 outlasts samples below 1.
                        expectedPeak = std::max (expectedPeak, std::fabs (expected));
                        if (bitsOf (out[i]) != bitsOf (expected))
                            ++mismatches;
                    }
                    EXPECT_EQ (mismatches, 0) << "runs of " << run;
                    EXPECT_EQ (bitsOf (peak), bitsOf (expectedPeak)) << "runs of " << run << ", from " << startPeak;
                }
        });
}
} // namespace tamp
