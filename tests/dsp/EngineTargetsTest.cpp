// The engine's vector maths run on the widest instruction set the CPU has; the baseline one must
// give the same audio to within the last bits, and the stage-wise saturator the per-sample one's.
#include "EngineHarness.h"
#include "dsp/ColourStage.h"
#include "dsp/VectorMaths.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tamp
{
namespace
{
// Maps a float to an integer that keeps the order of the floats, so that subtracting two results
// counts the representable steps between them. Negative values become the negated magnitude bits,
// which puts both zeros at 0 and the smallest values on either side at 1 and -1. The 64-bit result
// keeps differences across the sign from overflowing.
int64_t orderedBits (float f)
{
    int32_t i;
    std::memcpy (&i, &f, sizeof (i));
    return i >= 0 ? i : -static_cast<int64_t> (i & 0x7fffffff);
}

// Builds a new harness for each call, so two renders start from the same state, and returns the
// left output followed by the right one in a single vector.
std::vector<float> render (const EngineSettings& settings, const std::vector<float>& left,
                           const std::vector<float>& right)
{
    testing::EngineHarness harness (settings);
    auto out = harness.run (left, 100, &right);
    out.insert (out.end(), harness.lastRight.begin(), harness.lastRight.end());
    return out;
}
} // namespace

TEST (EngineTargets, BaselineAndWidestInstructionSetsGiveTheSameAudio)
{
    const std::string widest = vector::targetName();
    // The call doubles as the query: false means there is no second instruction set to compare.
    // The switch takes no engine, so it has to be put back after each use or later renders would
    // run on the baseline too.
    if (! vector::useBaselineOnly (true))
        GTEST_SKIP() << "this build has the baseline instruction set only";
    const std::string baseline = vector::targetName();
    vector::useBaselineOnly (false);
    RecordProperty ("targets", widest + " vs " + baseline);

    const int length = 24000;
    auto left = testing::noise (0.3, length, 11u);
    const auto tone = testing::sine (110.0, 0.5, 48000.0, length);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] += tone[i];
    // A different signal on the right makes a mix-up of the two channels show in the comparison.
    const auto right = testing::noise (0.4, length, 12u);

    for (int mode = 0; mode <= 4; ++mode)
        for (int factor : { 1, 2, 4 })
        {
            SCOPED_TRACE (::testing::Message()
                          << "mode " << mode << ", " << factor << "x, " << widest << " vs " << baseline);
            EngineSettings s;
            s.mode = mode;
            s.oversamplingFactor = factor;
            s.colour = 0.8f;
            s.thresholdDb = -24.0f;
            s.ratio = 6.0f;

            const auto wide = render (s, left, right);
            vector::useBaselineOnly (true);
            const auto base = render (s, left, right);
            vector::useBaselineOnly (false);

            int64_t worstUlp = 0;
            double worstQuiet = 0.0;
            for (size_t i = 0; i < wide.size(); ++i)
            {
                // Steps between floats shrink towards zero, where a harmless difference spans a
                // huge number of them: 0 and 1e-12 are hundreds of millions apart. Small pairs are
                // therefore held to an absolute limit.
                if (std::max (std::abs (wide[i]), std::abs (base[i])) >= 1e-6f)
                    worstUlp = std::max (worstUlp, std::abs (orderedBits (wide[i]) - orderedBits (base[i])));
                else
                    worstQuiet = std::max (worstQuiet, std::abs (static_cast<double> (wide[i]) - base[i]));
            }
            EXPECT_LE (worstUlp, 2);
            EXPECT_LE (worstQuiet, 1e-12);
        }
}

TEST (EngineTargets, StageWiseSaturatorMatchesTheSampleBySampleOne)
{
    // Two stages in lockstep: one value at a time, and in two halves around a separate tanh over
    // the sub-block, with drives crossing the pass-through limit so the restart happens mid-block.
    for (double tiltDb : { 0.0, 6.0 })
    {
        ColourStage single, staged;
        for (auto* stage : { &single, &staged })
        {
            stage->setTilt (tiltDb);
            stage->setRate (96000.0);
        }

        // 20 blocks of 64 values: each of the 32 drives in a block serves two consecutive values.
        const auto x = testing::noise (0.7, 2 * 32 * 20, 5u);
        ColourStage::Drive drives[32];
        double in[64], arguments[64], out[64];
        for (int block = 0; block < 20; ++block)
        {
            for (int j = 0; j < 32; ++j)
            {
                // The pattern of 45 does not fit the block of 32, so the crossings move: low
                // drives cover 0 to 14 in the first block and 13 to 27 in the second.
                const double drive = ((block * 32 + j) % 45 < 15) ? 0.0005 : 0.002 + 0.05 * (j % 7);
                const double bias = 0.02 + 0.001 * j;
                drives[j] = ColourStage::makeDrive (drive, bias, std::atanh (bias));
            }
            for (int k = 0; k < 64; ++k)
                in[k] = x[static_cast<size_t> (block * 64 + k)];

            // finish needs the tanh of these arguments together with the same inputs and drives,
            // so the three steps keep this order for each block.
            staged.tanhArguments (in, drives, 1, 64, arguments);
            for (double& a : arguments)
                a = std::tanh (a);
            staged.finish (in, arguments, drives, 1, 64, out);

            // k >> 1 picks the drive for the pair: values 0 and 1 use drive 0, values 62 and 63
            // use drive 31. The match must be exact, and both stages see the values in the same
            // order because their state runs on across blocks.
            for (int k = 0; k < 64; ++k)
                ASSERT_EQ (out[k], single.saturate (in[k], drives[k >> 1]))
                    << "tilt " << tiltDb << ", block " << block << ", value " << k;
        }
    }
}
} // namespace tamp
