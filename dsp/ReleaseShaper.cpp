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

double ReleaseShaper::release (double q)
{
    double out = q * decay;

    if (stage1On)
    {
        const double gap = q - follower1;
        out -= gap * fastWeight1;
        follower1 += gap * followCoef1;
    }

    if (stage2On)
    {
        const double gap = q - follower2;
        out -= gap * fastWeight2;
        follower2 += gap * followCoef2;
    }

    return std::max (out, 0.0);
}

void ReleaseShaper::follow (double value)
{
    if (stage1On)
        follower1 += (value - follower1) * followCoef1;

    if (stage2On)
        follower2 += (value - follower2) * followCoef2;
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
