/*
 * Converts release times into the per-sample factors used by release and follow, and manages the
 * followers those two move. setup must come before seedFollowers, which relies on its stage
 * switches.
 */
#include "dsp/ReleaseShaper.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
namespace
{
constexpr double minMainTimeS = 1.0e-5;
} // namespace

void ReleaseShaper::setup (double sampleRate, double mainS, double fast1S, double follow1S, double fast2S,
                           double follow2S)
{
    const double delta = 1.0 / sampleRate;
    decay = std::exp (-delta / std::max (minMainTimeS, mainS));

    stage1On = fast1S > 0.0;
    stage2On = fast2S > 0.0;

    if (stage1On)
    {
        // These are linear per-sample fractions, unlike the exponential decay: 0.1 s at 48 kHz
        // gives 1 / 4800. An active stage needs a follow time above zero.
        fastWeight1 = delta / fast1S;
        followCoef1 = delta / follow1S;
    }
    else
    {
        fastWeight1 = 0.0;
        followCoef1 = 0.0;
        follower1 = 0.0;
    }

    if (stage2On)
    {
        fastWeight2 = delta / fast2S;
        followCoef2 = delta / follow2S;
    }
    else
    {
        fastWeight2 = 0.0;
        followCoef2 = 0.0;
        follower2 = 0.0;
    }
}

void ReleaseShaper::seedFollowers (double value)
{
    follower1 = stage1On ? value : 0.0;
    follower2 = stage2On ? value : 0.0;
}

void ReleaseShaper::clearFollowers()
{
    follower1 = 0.0;
    follower2 = 0.0;
}

double ReleaseShaper::maxFollower() const { return std::max (follower1, follower2); }
} // namespace tamp
