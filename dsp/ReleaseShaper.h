#pragma once

#include <algorithm>

namespace tamp
{
/** Program-dependent release of a gain-reduction quantity (dB or linear excess, >= 0). Each of the
    two optional stages keeps a follower, a slow copy of the reduction; while the reduction sits above
    a follower the release is sped up in proportion to the gap. A release after a short peak is
    therefore fast, one after long steady compression slow. */
struct ReleaseShaper
{
    double decay = 0.0;
    double fastWeight1 = 0.0;
    double followCoef1 = 0.0;
    double fastWeight2 = 0.0;
    double followCoef2 = 0.0;
    double follower1 = 0.0;
    double follower2 = 0.0;
    bool stage1On = false;
    bool stage2On = false;

    /** Sets the main release time and each stage's fast and follow times, all in seconds, at the rate
        in Hz. A fast time <= 0 switches its stage off and clears its follower; the followers of stages
        that stay on keep their values. Control rate. */
    void setup (double sampleRate, double mainS, double fast1S, double follow1S, double fast2S, double follow2S);

    /** One release step of q (>= 0): returns the released quantity (>= 0) and moves the followers
        toward q. Audio thread. */
    double release (double q)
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

    /** Moves each active follower toward value with its follow coefficient (during attack). */
    void follow (double value)
    {
        if (stage1On)
            follower1 += (value - follower1) * followCoef1;

        if (stage2On)
            follower2 += (value - follower2) * followCoef2;
    }

    /** Sets each active follower to value and each inactive one to 0 (taking over a state). */
    void seedFollowers (double value);

    void clearFollowers();

    /** The larger follower; 0 when both stages are off. */
    double maxFollower() const;
};
} // namespace tamp
