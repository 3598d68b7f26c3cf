// The mappings from values to positions on the panel's scales, meters and graphs.

#include "editor/render/Controls.h"
#include "editor/render/Graphs.h"
#include "editor/render/Meters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The needle moves 4.6 degrees per dB, from 46 at no reduction to -46 at 20 dB, and stops at both
// ends.
TEST (PanelScaleMapping, GainReductionAngleSpansPlusToMinus46)
{
    EXPECT_FLOAT_EQ (tamp::gainReductionAngle (0.0f), 46.0f);
    EXPECT_FLOAT_EQ (tamp::gainReductionAngle (10.0f), 0.0f);
    EXPECT_FLOAT_EQ (tamp::gainReductionAngle (20.0f), -46.0f);
    EXPECT_FLOAT_EQ (tamp::gainReductionAngle (25.0f), -46.0f);
    EXPECT_FLOAT_EQ (tamp::gainReductionAngle (-3.0f), 46.0f);
}

// 156 units cover 66 dB, so 0 dB sits at 88 + 60 * 156 / 66 = 229.818. Levels outside the range
// stay at the ends.
TEST (PanelScaleMapping, MeterRowsRunFromMinus60ToPlus6)
{
    EXPECT_FLOAT_EQ (tamp::meterRowX (-60.0f), 88.0f);
    EXPECT_FLOAT_EQ (tamp::meterRowX (-100.0f), 88.0f);
    EXPECT_NEAR (tamp::meterRowX (0.0f), 229.818f, 1.0e-3f);
    EXPECT_FLOAT_EQ (tamp::meterRowX (6.0f), 244.0f);
    EXPECT_FLOAT_EQ (tamp::meterRowX (12.0f), 244.0f);
}

// y grows downwards at 2 units per dB: -30 dB is 316 + 60 = 376.
TEST (PanelScaleMapping, KeyGraphRunsFromMinus60AtTheBottomToZeroAtTheTop)
{
    EXPECT_FLOAT_EQ (tamp::keyGraphY (-60.0f), 436.0f);
    EXPECT_FLOAT_EQ (tamp::keyGraphY (-120.0f), 436.0f);
    EXPECT_FLOAT_EQ (tamp::keyGraphY (-30.0f), 376.0f);
    EXPECT_FLOAT_EQ (tamp::keyGraphY (0.0f), 316.0f);
    EXPECT_FLOAT_EQ (tamp::keyGraphY (6.0f), 316.0f);
}

// Ticks stand 16.8 apart from 504 to 588, and the thumb moves by the logarithm of the ratio
// between neighbours: 7 lies 0.611 of the way from 4 to 10, at about 531.06. Below 2 the travel is
// linear, 4 units per step of 1, and it ends at 500.
TEST (PanelScaleMapping, RatioThumbSitsOnTicksAndLogarithmicallyBetween)
{
    EXPECT_NEAR (tamp::ratioThumbX (2.0f), 504.0f, 1.0e-3f);
    EXPECT_NEAR (tamp::ratioThumbX (4.0f), 520.8f, 1.0e-3f);
    EXPECT_NEAR (tamp::ratioThumbX (100.0f), 588.0f, 1.0e-3f);
    EXPECT_NEAR (tamp::ratioThumbX (1.5f), 502.0f, 1.0e-3f);
    EXPECT_NEAR (tamp::ratioThumbX (1.0f), 500.0f, 1.0e-3f);
    EXPECT_NEAR (tamp::ratioThumbX (0.5f), 500.0f, 1.0e-3f);
    EXPECT_NEAR (tamp::ratioThumbX (150.0f), 588.0f, 1.0e-3f);
    EXPECT_NEAR (tamp::ratioThumbX (7.0f), 520.8 + 16.8 * std::log (7.0 / 4.0) / std::log (2.5), 1.0e-3);
    EXPECT_NEAR (tamp::ratioThumbX (30.0f), 554.4 + 16.8 * std::log (1.5) / std::log (2.5), 1.0e-3);
}

std::vector<juce::Point<float>> vertices (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    // x1 and y1 are the end point of a move or a line but a control point of a curve, so this
    // suits paths of straight segments only.
    for (juce::Path::Iterator it (path); it.next();)
        points.emplace_back (it.x1, it.y1);
    return points;
}

TEST (PanelScaleMapping, EnvelopeIsFlatAtRatio1AndRisesOverTheAttack)
{
    // The height is 48 * (1 - 1 / ratio), which is 0 at ratio 1, whatever the times are.
    for (const auto& p : vertices (tamp::buildEnvelopePath (1.0f, 0.5f, 0.5f, 0.5f)))
        EXPECT_FLOAT_EQ (p.y, 106.0f);

    // Ratio 4: top at 106 - 48 * 0.75 = 70. Attack 0: the rise still spans 622..628.
    const auto points = vertices (tamp::buildEnvelopePath (4.0f, 0.0f, 0.0f, 0.0f));
    // The start point, 21 points of attack, the end of the hold and 60 points of decay; the
    // indices below depend on this order.
    ASSERT_EQ (points.size(), 1u + 21u + 1u + 60u);
    EXPECT_FLOAT_EQ (points[1].x, 622.0f);
    EXPECT_FLOAT_EQ (points[21].x, 628.0f);
    EXPECT_NEAR (points[21].y, 70.0f, 1.0e-4f);
    EXPECT_NEAR (points[22].x, 628.0f, 1.0e-4f); // hold 0
    EXPECT_FLOAT_EQ (points.back().x, 794.0f);
    EXPECT_NEAR (points.back().y, 106.0f - 36.0f * std::exp (-9.0f), 1.0e-4f); // decay rate 9 at release 0
}
} // namespace
