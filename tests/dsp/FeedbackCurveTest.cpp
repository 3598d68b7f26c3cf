#include "dsp/FeedbackCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

using namespace tamp;

namespace
{
// The curve on the output level y, written out independently of the solver.
double outputCurve (const FeedbackCurve& c, double y)
{
    const double h = c.kneeDb / 2.0;
    if (y <= c.thresholdDb - h)
        return 0.0;
    if (y >= c.thresholdDb + h)
        return -c.slope * (y - c.thresholdDb);
    const double z = y - c.thresholdDb + h;
    return -c.slope * z * z / (2.0 * c.kneeDb);
}

// How far g is from solving g = a b + (1 - a) C(L + g).
double loopResidual (const FeedbackCurve& c, double a, double b, double key, double g)
{
    return g - (a * b + (1.0 - a) * outputCurve (c, key + g));
}
} // namespace

TEST (EffectiveCurve, FollowsTheModeBreakpoints)
{
    struct Case
    {
        int mode;
        double ratio;
        double kneeDb;
        double offsetDb;
        double effectiveKneeDb;
    };

    const Case cases[] = {
        { 0, 4.0, 6.0, 0.0, 6.0 }, // CLEAN passes through
        { 0, 30.0, 50.0, 0.0, 50.0 }, // ... without the 36 dB cap
        { 1, 1.5, 6.0, -4.0, 12.0 }, // BUS below the first breakpoint
        { 1, 2.0, 6.0, -4.0, 12.0 }, // BUS breakpoints 2, 4, 10
        { 1, 4.0, 6.0, -2.0, 6.0 },   { 1, 10.0, 6.0, 0.0, 2.5 },   { 1, 50.0, 6.0, 0.0, 2.5 }, // above the last one
        { 1, 2.0, 24.0, -4.0, 36.0 }, // 24 / 6 x 12 = 48, capped
        { 2, 2.0, 6.0, 0.0, 2.5 }, // FET breakpoints 4, 8, 12, 20
        { 2, 4.0, 6.0, 0.0, 2.5 },    { 2, 8.0, 6.0, 4.0, 2.0 },    { 2, 12.0, 6.0, 5.0, 1.4 },
        { 2, 20.0, 6.0, 6.0, 0.8 },   { 2, 100.0, 12.0, 6.0, 1.6 }, { 3, 4.0, 6.0, 0.0, 10.0 }, // OPTO knee x 10 / 6
        { 3, 4.0, 24.0, 0.0, 36.0 },  { 4, 4.0, 6.0, 0.0, 24.0 }, // VARI-MU knee x 4
        { 4, 4.0, 12.0, 0.0, 36.0 },  { 4, 4.0, 0.0, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " ratio " << c.ratio << " knee " << c.kneeDb);
        const auto e = effectiveCurve (c.mode, -18.0, c.ratio, c.kneeDb);
        EXPECT_NEAR (e.thresholdDb, -18.0 + c.offsetDb, 1e-12);
        EXPECT_DOUBLE_EQ (e.ratio, c.ratio);
        EXPECT_NEAR (e.kneeDb, c.effectiveKneeDb, 1e-12);
    }
}

TEST (EffectiveCurve, InterpolatesInLogRatio)
{
    // At the geometric mean of two breakpoints a log-ratio interpolation lands half-way.
    const auto bus = effectiveCurve (1, -18.0, std::sqrt (2.0 * 4.0), 6.0);
    EXPECT_NEAR (bus.thresholdDb, -21.0, 1e-12);
    EXPECT_NEAR (bus.kneeDb, 9.0, 1e-12);

    const auto fet = effectiveCurve (2, -30.0, std::sqrt (8.0 * 12.0), 6.0);
    EXPECT_NEAR (fet.thresholdDb, -25.5, 1e-12);
    EXPECT_NEAR (fet.kneeDb, 1.7, 1e-12);

    // A quarter of the way in log ratio: 4 x (10 / 4)^0.25.
    const auto quarter = effectiveCurve (1, 0.0, 4.0 * std::pow (2.5, 0.25), 6.0);
    EXPECT_NEAR (quarter.thresholdDb, -1.5, 1e-12);
    EXPECT_NEAR (quarter.kneeDb, 6.0 - 3.5 * 0.25, 1e-12);
}

TEST (FeedbackCurve, LimitsSlopeAndRescalesKnee)
{
    const auto bus = makeFeedbackCurve (1, -18.0, 4.0, 6.0);
    EXPECT_NEAR (bus.thresholdDb, -20.0, 1e-12);
    EXPECT_DOUBLE_EQ (bus.slope, 3.0);
    EXPECT_NEAR (bus.kneeDb, 6.0 / 2.5, 1e-12);

    EXPECT_DOUBLE_EQ (makeFeedbackCurve (0, -18.0, 0.5, 6.0).slope, 0.0);
    EXPECT_DOUBLE_EQ (makeFeedbackCurve (0, -18.0, 1.0, 6.0).slope, 0.0);
    EXPECT_DOUBLE_EQ (makeFeedbackCurve (0, -18.0, 100.0, 6.0).slope, 99.0);
    EXPECT_DOUBLE_EQ (makeFeedbackCurve (0, -18.0, 250.0, 6.0).slope, 99.0);
    EXPECT_NEAR (makeFeedbackCurve (0, -18.0, 250.0, 6.0).kneeDb, 6.0 / 50.5, 1e-12);

    EXPECT_EQ (makeFeedbackCurve (4, -18.0, 4.0, 0.0).kneeDb, 0.0);
    EXPECT_EQ (makeFeedbackCurve (0, -18.0, 4.0, 1e-7).kneeDb, 0.0);
    EXPECT_EQ (makeFeedbackCurve (0, -18.0, 4.0, -3.0).kneeDb, 0.0);
}

TEST (SolveGain, StaticCurveBelowInAndAboveTheKnee)
{
    // Ratio 4 at -20 dB with a knee of 2.4 dB on the output: 6 dB wide on the key, -21.2 .. -15.2 dB.
    const FeedbackCurve c { -20.0, 3.0, 2.4 };

    for (const double key : { -120.0, -40.0, -21.25 })
        EXPECT_EQ (solveGain (c, 0.0, 0.0, key), 0.0) << key;

    for (const double key : { -15.2, -10.0, 0.0, 24.0 })
        EXPECT_NEAR (solveGain (c, 0.0, 0.0, key), -(key + 20.0) * 0.75, 1e-12) << key;

    double previous = 0.0;
    for (double key = -21.1; key < -15.25; key += 0.05)
    {
        const double g = solveGain (c, 0.0, 0.0, key);
        EXPECT_NEAR (loopResidual (c, 0.0, 0.0, key, g), 0.0, 1e-12) << key;
        EXPECT_LT (g, 0.0) << key;
        EXPECT_LE (g, std::fmin (0.0, -(key + 20.0) * 0.75) + 1e-12) << key; // at least the hard knee's
        EXPECT_LT (g, previous) << key;
        previous = g;
    }
}

TEST (SolveGain, SolvesTheLoopEquationOnEveryBranch)
{
    const FeedbackCurve curves[] = {
        { -20.0, 3.0, 2.4 }, { -12.0, 19.0, 0.0762 }, { -30.0, 99.0, 36.0 / 50.5 }, { -18.0, 0.5, 8.0 }
    };

    for (const auto& c : curves)
        for (const double a : { 0.0, 0.3, 0.9, 0.9995 })
            for (const double b : { 0.0, -3.0, -25.0 })
                for (double key = -60.0; key <= 24.0; key += 0.25)
                {
                    const double g = solveGain (c, a, b, key);
                    ASSERT_NEAR (loopResidual (c, a, b, key, g), 0.0, 1e-9)
                        << "slope " << c.slope << " a " << a << " b " << b << " key " << key;
                }
}

TEST (SolveGain, IsContinuousAcrossTheKneeEdges)
{
    const FeedbackCurve c { -20.0, 3.0, 2.4 };
    const double a = 0.5;
    const double b = -4.0;
    const double d = (1.0 - a) * c.slope;
    const double base = a * b;

    // u = key - T + a b crosses -W/2 and (d + 1) W/2 at these keys.
    const double lowerEdge = c.thresholdDb - base - c.kneeDb / 2.0;
    const double upperEdge = c.thresholdDb - base + (d + 1.0) * c.kneeDb / 2.0;

    for (const double edge : { lowerEdge, upperEdge })
        EXPECT_NEAR (solveGain (c, a, b, edge - 1e-9), solveGain (c, a, b, edge + 1e-9), 1e-8) << edge;
}

TEST (SolveGain, FlatCurveAndHardKnee)
{
    // No slope: only the smoothing acts.
    EXPECT_DOUBLE_EQ (solveGain ({ -20.0, 0.0, 2.4 }, 0.7, -10.0, 20.0), -7.0);
    EXPECT_EQ (solveGain ({ -20.0, 0.0, 2.4 }, 0.0, 0.0, 20.0), 0.0);

    // Knee 0: nothing up to the threshold, the full ratio just above it.
    const FeedbackCurve hard { -20.0, 3.0, 0.0 };
    EXPECT_EQ (solveGain (hard, 0.0, 0.0, -20.0), 0.0);
    EXPECT_EQ (solveGain (hard, 0.0, 0.0, -20.001), 0.0);
    EXPECT_NEAR (solveGain (hard, 0.0, 0.0, -19.9), -0.075, 1e-12);
}
