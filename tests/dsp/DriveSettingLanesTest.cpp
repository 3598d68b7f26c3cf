// The saturator settings worked out in vector lanes must be, bit for bit, ColourStage::makeDrive of
// each sample's drive, bias and (from a drive of 0.001 on) atanh of the bias, with the shift the
// value at rest wherever the drive shapes the signal.
#include "dsp/DriveSettingLanes.h"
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

// Scalar ColourStage code is the reference: the same samples go through the lanes in chunks of
// several lengths, and each result must not depend on how the samples were grouped.
TEST (DriveSettingLanes, SettingsAreMakeDriveBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Drives about both edges (0.001 and the end of the fade-in at 0.01) and their neighbours.
    const double drives[] = { 0.0,
                              -0.0,
                              1e-310,
                              0.0009999,
                              std::nextafter (0.001, 0.0),
                              0.001,
                              std::nextafter (0.001, 1.0),
                              0.005,
                              0.01,
                              0.0100001,
                              0.39,
                              1.3,
                              2.0,
                              20.0,
                              nan };
    const size_t driveCount = sizeof (drives) / sizeof (drives[0]);
    std::vector<double> drive, bias, atanhBias, restTanh;
    for (int i = 0; i < 157; ++i)
    {
        // 7 and 15 share no factor, so 15 samples in a row visit every drive once, in mixed order
        // (0.0, 0.005, NaN, ...), and neighbouring lanes need different cases.
        drive.push_back (drives[static_cast<size_t> (i * 7) % driveCount]);
        bias.push_back (i % 9 == 4 ? 0.0 : 0.0315 * (1.0 + 0.01 * i));
        // The tiny offsets here and below move the last bits, so an atanh or tanh recomputed from
        // the bias, instead of read from the input, would generally show up as a mismatch.
        atanhBias.push_back (std::atanh (bias.back()) + 1e-17 * i);
        restTanh.push_back (std::tanh (atanhBias.back()) - 1e-18 * i);
    }

    onEveryInstructionSet (
        [&]
        {
            // 157 is prime, so every length above 1 ends in a shorter chunk, such as 29 samples
            // after four runs of 32.
            for (const int run : { 1, 2, 3, 5, 8, 13, 31, 32 })
            {
                // Fresh for each length, so results left by an earlier length cannot hide an entry
                // that was not written.
                std::vector<ColourStage::Drive> settings (drive.size());
                int mismatches = 0, shapingRuns = 0, passingRuns = 0;
                for (size_t at = 0; at < drive.size(); at += static_cast<size_t> (run))
                {
                    const int n = static_cast<int> (std::min (drive.size() - at, static_cast<size_t> (run)));
                    const bool any = drivelanes::settings (drive.data() + at, bias.data() + at, atanhBias.data() + at,
                                                           restTanh.data() + at, settings.data() + at, n);
                    bool expectedAny = false;
                    for (size_t i = at; i < at + static_cast<size_t> (n); ++i)
                        expectedAny = expectedAny || ColourStage::shapes (drive[i]);
                    (expectedAny ? shapingRuns : passingRuns) += 1;
                    if (any != expectedAny)
                        ++mismatches;
                }
                for (size_t i = 0; i < drive.size(); ++i)
                {
                    // NaN fails the comparison, so it takes an atanh of 0.0 just like the drives
                    // below 0.001.
                    auto expected = ColourStage::makeDrive (drive[i], bias[i], drive[i] >= 0.001 ? atanhBias[i] : 0.0);
                    if (ColourStage::shapes (drive[i]))
                        expected.shift = restTanh[i];
                    const auto& s = settings[i];
                    // Comparing bits tells -0.0 from 0.0 and lets identical NaNs match, where ==
                    // would do the opposite.
                    if (bitsOf (s.drive) != bitsOf (expected.drive) || bitsOf (s.bias) != bitsOf (expected.bias)
                        || bitsOf (s.atanhBias) != bitsOf (expected.atanhBias)
                        || bitsOf (s.slopeNorm) != bitsOf (expected.slopeNorm)
                        || bitsOf (s.blend) != bitsOf (expected.blend) || bitsOf (s.shift) != bitsOf (expected.shift))
                        ++mismatches;
                }
                EXPECT_EQ (mismatches, 0) << "runs of " << run;
                // Only single-sample runs are sure to separate the two kinds: a chunk of 32 holds
                // every drive, so one shaping drive makes the whole chunk count as shaping.
                if (run == 1)
                {
                    EXPECT_TRUE (shapingRuns > 0 && passingRuns > 0);
                }
            }
        });
}
} // namespace tamp
