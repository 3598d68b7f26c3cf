/*
 * Geometry for dials and wells, with y growing downwards. The two angle conventions differ:
 * dialPoint measures from straight up, appendArc from the right, so 90 has to be taken off a dial
 * angle before it is used for an arc.
 */
#include "editor/render/PanelPaths.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
juce::Point<float> dialPoint (juce::Point<float> centre, float radius, float angleDegrees)
{
    const auto theta = juce::degreesToRadians (static_cast<double> (angleDegrees));
    return { static_cast<float> (centre.x + radius * std::sin (theta)),
             static_cast<float> (centre.y - radius * std::cos (theta)) };
}

void appendArc (juce::Path& path, juce::Point<float> centre, float radius, float startDegrees, float endDegrees)
{
    const auto sweep = static_cast<double> (endDegrees) - static_cast<double> (startDegrees);
    // One segment per 3 degrees but at least 6: a 90 degree corner gets 30. The arc's first point
    // is added with lineTo as well, so the caller must have started a sub-path, which is then
    // joined to the arc by a line.
    const auto segments = std::max (6, static_cast<int> (std::abs (sweep) / 3.0));

    for (int i = 0; i <= segments; ++i)
    {
        const auto theta = juce::degreesToRadians (startDegrees + static_cast<double> (i) * sweep / segments);
        path.lineTo (static_cast<float> (centre.x + radius * std::cos (theta)),
                     static_cast<float> (centre.y + radius * std::sin (theta)));
    }
}

juce::Path buildWellPath (juce::Rectangle<float> r)
{
    // The corner size is fixed, so the rectangle needs at least 22 units each way, or the straight
    // edges run backwards.
    constexpr float corner = 11.0f;
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    juce::Path p;
    p.startNewSubPath (x + corner, y);
    p.lineTo (x + w - corner, y);
    appendArc (p, { x + w - corner, y + corner }, corner, -90.0f, 0.0f);
    p.lineTo (x + w, y + h - corner);
    appendArc (p, { x + w - corner, y + h - corner }, corner, 0.0f, 90.0f);
    p.lineTo (x + corner, y + h);
    appendArc (p, { x + corner, y + h - corner }, corner, 90.0f, 180.0f);
    p.lineTo (x, y + corner);
    appendArc (p, { x + corner, y + corner }, corner, 180.0f, 270.0f);
    p.closeSubPath();
    return p;
}
} // namespace tamp
