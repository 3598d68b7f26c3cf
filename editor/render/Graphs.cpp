/*
 * Draws the panel's three graphs: the envelope illustration, the key level history with its
 * threshold, and the duck pad. Each turns panel values into fixed design coordinates, builds a
 * path, fills it and then strokes lines and markers on top, so the drawing order matters. The key
 * graph uses one dB-to-y mapping for history and threshold, and the duck pad uses the shared duck
 * functions for curve, handle and moving dot, which keeps them aligned.
 */
#include "editor/render/Graphs.h"

#include "editor/CompPanel.h"
#include "editor/render/DuckCurve.h"
#include "editor/render/Palette.h"
#include "editor/render/PanelFonts.h"
#include "editor/render/PanelRenderer.h"

#include <algorithm>
#include <cmath>

namespace geo = tamp::geometry;

namespace tamp
{
// Levels outside -60..0 dB are clamped to the graph's edges, and -30 dB lands halfway at 376.
float keyGraphY (float db) { return 436.0f - 120.0f * juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f); }

// The height follows the gain reduction slope 1 - 1/ratio: a ratio of 4 lifts the top by 36 units
// to y 70, and very large ratios approach 58. Ratios of 1 or less give a flat line. Attack moves
// the peak between x 628 and 688, and hold adds up to 40 more, so the release always has room
// before 794 for inputs in 0..1.
juce::Path buildEnvelopePath (float curveRatio, float attack, float hold, float release)
{
    constexpr double baseY = 106.0, startX = 622.0, endX = 794.0;
    const auto topY = baseY - 48.0 * (1.0 - 1.0 / std::max (1.0, static_cast<double> (curveRatio)));
    const auto attackX = 628.0 + 60.0 * attack;
    const auto holdX = attackX + 40.0 * hold;
    // A longer release means a slower fall: the decay runs from 9 at 0 down to 1.2 at 1, where
    // about 30 % of the rise is still left at the right edge.
    const auto decay = 9.0 - 7.8 * release;
    const auto rise = baseY - topY;

    juce::Path path;
    path.startNewSubPath (static_cast<float> (startX), static_cast<float> (baseY));

    for (int i = 0; i <= 20; ++i)
    {
        const auto u = i / 20.0;
        // Dividing by the curve's own end value makes the rise land exactly on topY. Without it
        // the attack would stop at about 98 % and leave a step before the hold.
        path.lineTo (static_cast<float> (startX + u * (attackX - startX)),
                     static_cast<float> (baseY - rise * (1.0 - std::exp (-4.0 * u)) / (1.0 - std::exp (-4.0))));
    }

    path.lineTo (static_cast<float> (holdX), static_cast<float> (topY));

    // Starts at 1 because the hold line has already placed the point for u 0.
    for (int i = 1; i <= 60; ++i)
    {
        const auto u = i / 60.0;
        path.lineTo (static_cast<float> (holdX + u * (endX - holdX)),
                     static_cast<float> (baseY - rise * std::exp (-decay * u)));
    }

    return path;
}
} // namespace tamp

void PanelRenderer::drawEnvelopeGraph (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours)
{
    const auto a = colours.a;
    const auto line =
        tamp::buildEnvelopePath (panel.curveRatio, panel.slots[CompPanel::attackSlot].value,
                                 panel.slots[CompPanel::holdSlot].value, panel.slots[CompPanel::releaseSlot].value);

    // The fill works on a copy closed along the baseline. The line itself stays open, so its
    // stroke doesn't draw a bottom edge.
    auto area = line;
    area.lineTo (794.0f, 106.0f);
    area.closeSubPath();
    // The gradient spans fixed heights, not the current peak, so a low envelope gets only the
    // fainter lower part.
    g.setGradientFill (juce::ColourGradient::vertical (colours.displayFill.withAlpha (0.42f * a), 58.0f,
                                                       colours.displayFill.withAlpha (0.05f * a), 106.0f));
    g.fillPath (area);

    g.setColour (colours.displayLine.withMultipliedAlpha (a));
    g.strokePath (line, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void PanelRenderer::drawKeyGraph (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours,
                                  float alpha)
{
    using namespace tamp;
    const auto& graph = geo::drawerGraph;
    const auto thresholdY = keyGraphY (panel.effectiveThresholdDb);

    // The history is left out while the panel is inactive or an external key is missing, but the
    // threshold line and its tag are still drawn.
    if (panel.active && (! panel.externalKey || panel.keyPresent))
    {
        constexpr int columns = CompPanel::numKeyColumns;
        juce::Path history;
        history.preallocateSpace (2412);
        history.startNewSubPath (graph.getX(), graph.getBottom());

        bool anyAboveFloor = false;
        for (int i = 0; i < columns; ++i)
        {
            // The columns form a ring: reading begins at keyColumnWrite and wraps, so that entry
            // lands on the left edge and the one just before it on the right.
            const auto db = panel.keyColumns[static_cast<size_t> ((panel.keyColumnWrite + i) % columns)];
            anyAboveFloor = anyAboveFloor || db > -60.0f;
            history.lineTo (graph.getX() + graph.getWidth() * static_cast<float> (i) / (columns - 1), keyGraphY (db));
        }

        history.lineTo (graph.getRight(), graph.getBottom());
        history.closeSubPath();

        // With every column at or below -60 dB the path is flat on the bottom edge, so there is
        // nothing to fill.
        if (anyAboveFloor)
        {
            g.setColour (juce::Colour (0xff3a3a40));
            g.fillPath (history);

            // The peaks that reach over the threshold line are highlighted.
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path above;
            // The clip runs from 315, one unit above the graph, down to the threshold: at y 376
            // its height is 61. The same history is then filled again in the highlight colour,
            // which recolours just the parts above the line. The saved state restores the clip
            // before the line and tag are drawn.
            above.addRectangle (graph.getX(), 315.0f, graph.getWidth(), std::max (0.0f, thresholdY - 316.0f) + 1.0f);
            g.reduceClipRegion (above);
            g.setColour (panel.externalKey ? colours.displayFill : juce::Colour (0xff8e8e94));
            g.fillPath (history);
        }
    }

    g.setColour (juce::Colour (0xffd0d0d4).withMultipliedAlpha (alpha));
    g.fillRect (juce::Rectangle<float> (graph.getX(), thresholdY - 0.4f, graph.getWidth(), 0.8f));

    // Near the top of the graph the tag flips below the line.
    const auto tagY = thresholdY > 330.0f ? thresholdY - 8.0f : thresholdY + 8.0f;
    // A translucent plate keeps the tag readable over the history. The flip at y 330 corresponds
    // to a threshold of -7 dB.
    g.setColour (juce::Colour (0xff0a0a0b).withAlpha (0.7f));
    g.fillRoundedRectangle (386.0f, tagY - 5.5f, 66.0f, 11.0f, 2.0f);
    drawAnchoredText (g, "THRESHOLD", 388.0f, tagY, panelFont (9.0f, true, 0.06f),
                      palette::dimText.withMultipliedAlpha (alpha), juce::Justification::centredLeft);
}

void PanelRenderer::drawDuckPad (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours,
                                 float alpha)
{
    using namespace tamp;
    const auto& graph = geo::drawerGraph;
    const auto a2 = colours.a2;

    const auto depth = panel.slots[CompPanel::duckDepthSlot].value;
    // The length knob covers 0.2 to 1, so recovery never shrinks to nothing: a knob value of 0.5
    // gives 0.6.
    const auto length = 0.2 + 0.8 * static_cast<double> (panel.slots[CompPanel::duckLengthSlot].value);
    const auto attack = duckDisplayAttack (panel.duckRate);
    // The curve builder widens the attack itself and takes the plain value. The widened one is
    // needed here to place the handle and the dot.
    const auto shapeAttack = duckShapeAttack (panel.duckShape, attack);
    const auto curve = buildDuckCurve (panel.duckShape, graph, depth, length, attack);

    if (panel.duckEnabled)
    {
        // Closing along the top edge fills the space between full level and the curve, so the
        // coloured area shows how much is ducked.
        auto area = curve;
        area.lineTo (graph.getRight(), graph.getY());
        area.lineTo (graph.getX(), graph.getY());
        area.closeSubPath();
        g.setGradientFill (juce::ColourGradient::vertical (colours.displayFill.withAlpha (0.05f * a2), graph.getY(),
                                                           colours.displayFill.withAlpha (0.42f * a2),
                                                           graph.getBottom()));
        g.fillPath (area);
    }

    const auto handleY = graph.getY() + graph.getHeight() * depth;
    // Puts the handle where recovery ends, using the same split as duckGainAt: attack 0.012 and
    // length 0.6 give about 0.605 of the width. Code that turns a drag back into a length must
    // invert this formula and the 0.2 + 0.8 scaling.
    const auto handleX =
        static_cast<float> (graph.getX() + graph.getWidth() * (shapeAttack + (1.0 - shapeAttack) * length));
    g.setColour (juce::Colour (0xff34343a));
    // The guides stop 4 units short of the handle so they don't show inside its ring. The limits
    // prevent a negative size when the handle is near the left or top edge.
    g.fillRect (
        juce::Rectangle<float> (graph.getX(), handleY - 0.3f, std::max (0.0f, handleX - 4.0f - graph.getX()), 0.6f));
    g.fillRect (
        juce::Rectangle<float> (handleX - 0.3f, graph.getY(), 0.6f, std::max (0.0f, handleY - 4.0f - graph.getY())));

    if (panel.duckEnabled)
    {
        g.setColour (colours.displayLine.withMultipliedAlpha (a2));
        g.strokePath (curve, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        g.setColour (palette::labelGrey);
        g.strokePath (curve, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (panel.duckEnabled && panel.active)
    {
        const auto phase = static_cast<double> (panel.duckPhase);
        const auto gain = duckGainAt (panel.duckShape, phase, length, attack);
        // The phase counts from the beat, which is drawn at the attack fraction, so it is shifted
        // and wrapped like the curve: phase 0.95 with attack 0.125 lands at 0.075. The dot
        // therefore rides on the line.
        const auto x = static_cast<float> (graph.getX() + graph.getWidth() * std::fmod (phase + shapeAttack, 1.0));
        const auto y = static_cast<float> (graph.getY() + graph.getHeight() * depth * (1.0 - gain));

        // Without sync the dot still moves, but dimmed and without the vertical position line.
        if (panel.duckSynced)
        {
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            g.fillRect (juce::Rectangle<float> (x - 0.3f, graph.getY(), 0.6f, graph.getHeight()));
        }

        g.setColour (juce::Colour (0xff0a0a0b));
        g.fillEllipse (x - 3.4f, y - 3.4f, 6.8f, 6.8f);
        g.setColour (panel.duckSynced ? juce::Colours::white : palette::dimText);
        g.fillEllipse (x - 2.2f, y - 2.2f, 4.4f, 4.4f);
    }

    // Hovering or pressing thickens the ring, but only a press changes its colour.
    const auto padHot = panel.hoverKind == HitKind::DuckPad || panel.pressKind == HitKind::DuckPad;
    const auto ringColour =
        panel.pressKind == HitKind::DuckPad
            ? colours.accentLight
            : (panel.duckEnabled ? juce::Colours::white : palette::dimText).withMultipliedAlpha (alpha);
    // The handle comes last so that neither the curve nor the moving dot can cover it.
    const juce::Rectangle<float> handle (handleX - 3.4f, handleY - 3.4f, 6.8f, 6.8f);
    g.setColour (juce::Colour (0xff0a0a0b));
    g.fillEllipse (handle);
    g.setColour (ringColour);
    g.drawEllipse (handle, padHot ? 1.6f : 1.2f);
}
