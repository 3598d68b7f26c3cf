// The resampling of both channels in vector lanes must give, bit for bit, what each channel's own
// Oversampler gives, on the widest instruction set and on the baseline one.
#include "dsp/HalfBandLanes.h"
#include "dsp/VectorMaths.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tamp
{
namespace
{
uint64_t bitsOf (double x)
{
    uint64_t b;
    std::memcpy (&b, &x, sizeof (b));
    return b;
}

/** A left and a right oversampler driven one channel at a time, and a copy of each driven in
    lanes, over the same signal. */
struct Rig
{
    std::array<Oversampler, 2> reference, lanes;
    bool stereo = true;
    std::vector<float> signal[2];
    size_t position = 0;
    int mismatches = 0;

    Rig (double sampleRate, int factor, bool stereoRig) : stereo (stereoRig)
    {
        for (auto& o : reference)
        {
            o.prepare (sampleRate);
            o.setFactor (factor);
        }
        lanes = reference;
        // Noise with a loud tone, so the states go through large and small values.
        signal[0] = testing::noise (0.5, 4000, 3u);
        const auto tone = testing::sine (997.0, 4.0, sampleRate, 4000);
        for (size_t i = 0; i < tone.size(); ++i)
            signal[0][i] += tone[i];
        signal[1] = testing::noise (0.8, 4000, 4u);
    }

    void setFactor (int factor)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            reference[c].setFactor (factor);
            lanes[c].setFactor (factor);
        }
    }

    void expectSame (double expected, double actual)
    {
        if (bitsOf (expected) != bitsOf (actual) && mismatches++ < 5)
            ADD_FAILURE() << "expected " << expected << ", lanes gave " << actual;
    }

    /** One sample up and down through every oversampler, one channel at a time; a mono rig's right
        oversamplers, which no lanes may have touched, too. */
    void runOneChannelAtATime()
    {
        for (size_t c = 0; c < 2; ++c)
        {
            const double x = signal[c][position++ % signal[c].size()];
            double expected[4], actual[4];
            reference[c].upsample (x, expected);
            lanes[c].upsample (x, actual);
            for (int l = 0; l < reference[c].getFactor(); ++l)
                expectSame (expected[l], actual[l]);
            expectSame (reference[c].downsample (expected), lanes[c].downsample (actual));
        }
    }

    /** n host samples up and, after a gain on the sub-samples, down again in both ways; a mono rig
        passes its one channel's arrays for both, as the engine does. */
    void run (int n)
    {
        const int factor = reference[0].getFactor();
        const int channels = stereo ? 2 : 1;
        double host[2][32] = {}, sub[2][128] = {}, down[2][32] = {};
        for (int c = 0; c < channels; ++c)
            for (int j = 0; j < n; ++j)
                host[c][j] = signal[c][(position + static_cast<size_t> (j)) % signal[c].size()];
        position += static_cast<size_t> (n);

        Oversampler* right = stereo ? &lanes[1] : nullptr;
        const double* hostIn[2] = { host[0], host[channels - 1] };
        double* subOut[2] = { sub[0], sub[channels - 1] };
        halfband::upsamplePair (lanes[0], right, hostIn, n, subOut);
        for (int c = 0; c < channels; ++c)
            for (int j = 0; j < n; ++j)
            {
                double phases[4];
                reference[static_cast<size_t> (c)].upsample (host[c][j], phases);
                for (int l = 0; l < factor; ++l)
                    expectSame (phases[l], sub[c][j * factor + l]);
            }

        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < n * factor; ++k)
                sub[c][k] *= 0.75 + 0.01 * static_cast<double> (k % 7);
        const double* subIn[2] = { sub[0], sub[channels - 1] };
        double* downOut[2] = { down[0], down[channels - 1] };
        halfband::downsamplePair (lanes[0], right, subIn, n, downOut);
        for (int c = 0; c < channels; ++c)
            for (int j = 0; j < n; ++j)
                expectSame (reference[static_cast<size_t> (c)].downsample (sub[c] + j * factor), down[c][j]);
    }
};

/** Sub-blocks of every length up to the control period, so each call picks up the states the
    one before left; now and then the lanes' oversamplers run a sample one channel at a time, which
    shows whether the lanes left every state they hold. */
void runBlocks (Rig& rig, int blocks)
{
    for (int b = 0; b < blocks; ++b)
    {
        rig.run (1 + (b * 13) % 32);
        if (b % 5 == 4)
            rig.runOneChannelAtATime();
    }
}
} // namespace

TEST (HalfBandLanes, RunWhereBothChainsOfEachStageHaveTheSameLength)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        Oversampler o;
        o.prepare (rate);
        EXPECT_FALSE (halfband::runsInLanes (o)) << "1x has nothing to resample";
        for (int factor : { 2, 4 })
        {
            o.setFactor (factor);
            EXPECT_TRUE (halfband::runsInLanes (o)) << rate << " Hz, " << factor << "x";
        }
    }
}

TEST (HalfBandLanes, GiveEachChannelsOwnResamplingBitForBit)
{
    for (bool baseline : { false, true })
    {
        if (baseline && ! vector::useBaselineOnly (true))
            continue; // the build has the baseline instruction set only
        const std::string target = vector::targetName();
        for (double rate : { 44100.0, 96000.0 })
            for (int factor : { 2, 4 })
                for (bool stereo : { true, false })
                {
                    SCOPED_TRACE (::testing::Message() << target << ", " << rate << " Hz, " << factor << "x, "
                                                       << (stereo ? "stereo" : "mono"));
                    Rig rig (rate, factor, stereo);
                    runBlocks (rig, 80);
                }
        vector::useBaselineOnly (false);
    }
}

TEST (HalfBandLanes, FollowTheFactorWhenItChanges)
{
    Rig rig (48000.0, 2, true);
    for (int factor : { 4, 2, 4 })
    {
        runBlocks (rig, 20);
        rig.setFactor (factor);
    }
    runBlocks (rig, 20);
}
} // namespace tamp
