#include "editor/render/DuckCurve.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace tamp;

TEST (PanelDuckCurve, DisplayAttackIsSixMillisecondsOfTheCycleAt120Bpm)
{
    EXPECT_DOUBLE_EQ (duckDisplayAttack (0), 0.024); // 1/8: 0.25 s
    EXPECT_DOUBLE_EQ (duckDisplayAttack (1), 0.012); // 1/4: 0.5 s
    EXPECT_DOUBLE_EQ (duckDisplayAttack (2), 0.006);
    EXPECT_DOUBLE_EQ (duckDisplayAttack (3), 0.003);
    EXPECT_DOUBLE_EQ (duckDisplayAttack (9), 0.003); // any other index counts as 1/1
}

TEST (PanelDuckCurve, GainFollowsRecoveryFlatPartAndDip)
{
    // ℓ = 0.5, attack 0.012: recovery L = 0.988 * 0.5 = 0.494, dip from 0.988.
    struct Case
    {
        int shape;
        double u;
        double gain;
    };
    const Case cases[] = {
        { duckShapeSmooth, 0.0, 0.0 }, // full ducking on the beat
        { duckShapeSmooth, 0.247, 0.5 }, // smoothstep (0.5)
        { duckShapeSmooth, 0.1235, 0.15625 }, { duckShapeSmooth, 0.6, 1.0 }, // flat between recovery and dip
        { duckShapeSmooth, 0.994, 0.5 }, // halfway down the dip
        { duckShapeFast, 0.247, 0.875 }, // 1 - 0.5^3
        { duckShapeLate, 0.247, 0.125 }, // 0.5^3
        { duckShapeHold, 0.1482, 0.0 }, // p = 0.3, still held
        { duckShapeHold, 0.3458, 0.5 }, // p = 0.7: smoothstep (0.5)
        { duckShapeFast, 0.994, 0.5 }, // every shape dips the same way
    };

    for (const auto& c : cases)
        EXPECT_NEAR (duckGainAt (c.shape, c.u, 0.5, 0.012), c.gain, 1.0e-9) << c.shape << " at " << c.u;
}

TEST (PanelDuckCurve, SoftWidensTheAttackToAnEighthOfTheCycle)
{
    EXPECT_DOUBLE_EQ (duckShapeAttack (duckShapeSoft, 0.024), 0.125);
    EXPECT_DOUBLE_EQ (duckShapeAttack (duckShapeSoft, 0.2), 0.2);
    EXPECT_DOUBLE_EQ (duckShapeAttack (duckShapeSmooth, 0.024), 0.024);

    // Dip from 0.875; halfway at 0.9375. Recovery L = 0.875 * 0.4 = 0.35, halfway at 0.175.
    EXPECT_NEAR (duckGainAt (duckShapeSoft, 0.9375, 0.4, 0.024), 0.5, 1.0e-9);
    EXPECT_NEAR (duckGainAt (duckShapeSoft, 0.175, 0.4, 0.024), 0.5, 1.0e-9);
    EXPECT_NEAR (duckGainAt (duckShapeSoft, 0.5, 0.4, 0.024), 1.0, 1.0e-9);
}

TEST (PanelDuckCurve, DegenerateLengthsStayFinite)
{
    // No recovery: the gain is 1 right after the beat.
    EXPECT_DOUBLE_EQ (duckGainAt (duckShapeSmooth, 0.0, 0.0, 0.012), 1.0);
    // Full length: recovery reaches the dip.
    EXPECT_NEAR (duckGainAt (duckShapeSmooth, 0.987, 1.0, 0.012), 1.0, 1.0e-3);
    EXPECT_NEAR (duckGainAt (duckShapeSmooth, 0.99, 2.0, 0.012), 1.0 - 0.0740740741, 1.0e-6); // p = 1/6 into the dip
    // A zero attack leaves no dip and no division by zero.
    EXPECT_DOUBLE_EQ (duckGainAt (duckShapeSmooth, 0.999, 0.5, 0.0), 1.0);
}

TEST (PanelDuckCurve, CurveRunsAlongTheTopAndDropsByDepthOnTheBeat)
{
    // Width 100: N = 200 segments; the beat sits at t = 0.02 (point 4).
    const juce::Rectangle<float> r (10.0f, 20.0f, 100.0f, 50.0f);
    const auto curve = buildDuckCurve (duckShapeSmooth, r, 0.5f, 0.5, 0.02);
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (curve); it.next();)
        points.emplace_back (it.x1, it.y1);

    ASSERT_EQ (points.size(), 201u);
    EXPECT_NEAR (points.front().x, 10.0f, 1.0e-4f);
    EXPECT_NEAR (points.front().y, 20.0f, 1.0e-4f); // u = 0.98: start of the dip, no ducking
    EXPECT_NEAR (points[4].x, 12.0f, 1.0e-4f);
    EXPECT_NEAR (points[4].y, 45.0f, 1.0e-4f); // 20 + depth 0.5 * 50
    EXPECT_NEAR (points[150].y, 20.0f, 1.0e-4f); // u = 0.73: flat part
    EXPECT_NEAR (points.back().x, 110.0f, 1.0e-4f);

    // Small rectangles still get 32 segments.
    const auto narrow = buildDuckCurve (duckShapeFast, { 0.0f, 0.0f, 10.0f, 10.0f }, 1.0f, 0.7, 0.012);
    int narrowPoints = 0;
    for (juce::Path::Iterator it (narrow); it.next();)
        ++narrowPoints;
    EXPECT_EQ (narrowPoints, 33);
}
} // namespace
