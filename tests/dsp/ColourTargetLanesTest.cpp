// The colour's drive and bias targets in vector lanes must be, bit for bit, those of
// ColourStage::targets for every mode and colour, on the widest instruction set and the baseline.
#include "dsp/ColourTargetLanes.h"
#include "dsp/VectorMaths.h"
#include "support/LaneChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tamp
{
using testing::bitsOf;
using testing::onEveryInstructionSet;

TEST (ColourTargetLanes, AreTheOneSampleTargetsBitForBit)
{
    // Gains from above unity through the 20 dB limit to far below it, -0 and a few exact edges.
    std::vector<double> gainDb;
    for (double g = 3.0; g >= -45.0; g -= 0.173)
        gainDb.push_back (g);
    for (double g : { 0.0, -0.0, -20.0, std::nextafter (-20.0, 0.0), std::nextafter (-20.0, -100.0), 1e-300 })
        gainDb.push_back (g);
    std::vector<double> linearGain (gainDb.size());
    for (size_t i = 0; i < gainDb.size(); ++i)
        linearGain[i] = i % 7 == 3 ? 1.5 : std::pow (10.0, gainDb[i] / 20.0); // some above 1 on purpose

    onEveryInstructionSet (
        [&]
        {
            for (int mode = 0; mode <= 4; ++mode)
                for (double colour : { 0.0, 0.001, 0.002, 0.37, 1.0 })
                    for (double thresholdDrive : { 0.25, 1.7, 8.0 })
                    {
                        SCOPED_TRACE (::testing::Message()
                                      << "mode " << mode << ", colour " << colour << ", drive " << thresholdDrive);
                        const auto settings = ColourStage::targetSettings (colour, mode);
                        int mismatches = 0;
                        // Runs of 1 to 32 samples from every start, as the sub-blocks hand them over.
                        for (int run = 1; run <= 32; run += 5)
                            for (size_t at = 0; at + static_cast<size_t> (run) <= gainDb.size();
                                 at += static_cast<size_t> (run))
                            {
                                double drive[32], bias[32];
                                colourlanes::targets (settings, thresholdDrive, gainDb.data() + at,
                                                      linearGain.data() + at, drive, bias, run);
                                for (int i = 0; i < run; ++i)
                                {
                                    const size_t k = at + static_cast<size_t> (i);
                                    const auto t = ColourStage::targets (settings, std::max (0.0, -gainDb[k]),
                                                                         thresholdDrive, std::min (linearGain[k], 1.0));
                                    if (bitsOf (drive[i]) != bitsOf (t.drive) || bitsOf (bias[i]) != bitsOf (t.bias))
                                        ++mismatches;
                                }
                            }
                        EXPECT_EQ (mismatches, 0);
                    }
        });
}
} // namespace tamp
