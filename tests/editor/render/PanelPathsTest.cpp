/*
 * Checks the panel's path geometry: points on a dial, arcs built from straight segments and the
 * rounded well outline. The arc and outline tests flatten a path into its vertices through one
 * helper, then compare their count and positions. Two angle conventions meet here: dial angles
 * start straight up, arc angles start at the right, and both turn clockwise on screen.
 */
#include "editor/render/PanelPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Collects the end points of start and line elements in path order. Close elements carry no point
// and curves are skipped, so the counts below hold only for outlines made of straight segments.
std::vector<juce::Point<float>> vertices (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (it.x1, it.y1);
    return points;
}

TEST (PanelPaths, DialAnglesTurnClockwiseFromStraightUp)
{
    const juce::Point<float> c (100.0f, 50.0f);
    // Screen y grows downwards, so straight up is 50 - 10 = 40.
    const auto up = tamp::dialPoint (c, 10.0f, 0.0f);
    const auto right = tamp::dialPoint (c, 10.0f, 90.0f);
    const auto left = tamp::dialPoint (c, 10.0f, -90.0f);
    EXPECT_NEAR (up.x, 100.0f, 1.0e-4f);
    EXPECT_NEAR (up.y, 40.0f, 1.0e-4f);
    EXPECT_NEAR (right.x, 110.0f, 1.0e-4f);
    EXPECT_NEAR (right.y, 50.0f, 1.0e-4f);
    EXPECT_NEAR (left.x, 90.0f, 1.0e-4f);
}

TEST (PanelPaths, ArcSegmentCountFollowsTheSweep)
{
    // The cases cover both directions and the minimum: 90 / 3 gives 30 segments, 10 / 3 is raised
    // to 6, and 22 / 3 is cut to 7.
    struct Case
    {
        float from, to;
        size_t points;
    };
    // n = max (6, trunc (|sweep| / 3)) segments, n + 1 points.
    for (const auto& c : { Case { -90.0f, 0.0f, 31 }, Case { 0.0f, 10.0f, 7 }, Case { 180.0f, 0.0f, 61 },
                           Case { 0.0f, 20.0f, 7 }, Case { 0.0f, 22.0f, 8 } })
    {
        juce::Path p;
        p.startNewSubPath (0.0f, 0.0f);
        tamp::appendArc (p, { 0.0f, 0.0f }, 5.0f, c.from, c.to);
        // The extra vertex is the start point set before the arc was appended.
        EXPECT_EQ (vertices (p).size(), c.points + 1) << c.from << " -> " << c.to;
    }
}

TEST (PanelPaths, ArcUsesScreenAngles)
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    tamp::appendArc (p, { 10.0f, 10.0f }, 4.0f, 0.0f, 90.0f);
    const auto points = vertices (p);
    // Index 0 is the sub-path start at the origin, so the arc itself begins at index 1.
    EXPECT_NEAR (points[1].x, 14.0f, 1.0e-4f); // 0 degrees: right
    EXPECT_NEAR (points[1].y, 10.0f, 1.0e-4f);
    EXPECT_NEAR (points.back().x, 10.0f, 1.0e-4f); // 90 degrees: down
    EXPECT_NEAR (points.back().y, 14.0f, 1.0e-4f);
}

TEST (PanelPaths, WellOutlineHasRoundedCornersOfRadius11)
{
    const juce::Rectangle<float> r (52.0f, 38.0f, 236.0f, 224.0f);
    const auto well = tamp::buildWellPath (r);
    const auto bounds = well.getBounds();
    EXPECT_NEAR (bounds.getX(), 52.0f, 1.0e-3f);
    EXPECT_NEAR (bounds.getY(), 38.0f, 1.0e-3f);
    EXPECT_NEAR (bounds.getRight(), 288.0f, 1.0e-3f);
    EXPECT_NEAR (bounds.getBottom(), 262.0f, 1.0e-3f);

    // Every vertex lies on the rounded outline: on a straight edge or 11 from a corner centre.
    const float cornerX[] = { 63.0f, 277.0f }, cornerY[] = { 49.0f, 251.0f };
    const auto points = vertices (well);
    // One start point, then for each corner one vertex plus the 31 points of a 90 degree arc, 129
    // in all.
    EXPECT_EQ (points.size(), 1u + 4u * (1u + 31u));
    for (const auto& p : points)
    {
        const auto onVerticalEdge = (std::abs (p.x - 52.0f) < 1.0e-3f || std::abs (p.x - 288.0f) < 1.0e-3f)
                                    && p.y >= 49.0f - 1.0e-3f && p.y <= 251.0f + 1.0e-3f;
        const auto onHorizontalEdge = (std::abs (p.y - 38.0f) < 1.0e-3f || std::abs (p.y - 262.0f) < 1.0e-3f)
                                      && p.x >= 63.0f - 1.0e-3f && p.x <= 277.0f + 1.0e-3f;
        // The middle of the well is (170, 150), so comparing with it picks the centre of the
        // corner nearest to the vertex.
        const auto cx = p.x < 170.0f ? cornerX[0] : cornerX[1];
        const auto cy = p.y < 150.0f ? cornerY[0] : cornerY[1];
        const auto onCorner = std::abs (std::hypot (p.x - cx, p.y - cy) - 11.0f) < 1.0e-3f;
        EXPECT_TRUE (onVerticalEdge || onHorizontalEdge || onCorner) << p.x << ", " << p.y;
    }

    EXPECT_TRUE (well.contains (170.0f, 150.0f));
    // The point is 10 left of and 10 above the corner centre (63, 49), a distance of about 14.1,
    // which exceeds the radius of 11.
    EXPECT_FALSE (well.contains (53.0f, 39.0f)); // cut off by the top-left corner
    EXPECT_TRUE (well.contains (53.0f, 150.0f));
}
} // namespace
