/*
 * Paints the panel in two layers: a cached bitmap of the fixed parts, then the live parts over it.
 * paint renews the bitmap when needed, stretches it over the component, which wipes the old live
 * drawing, and calls drawLiveZones. That splits the clip into separate zones and runs
 * drawLiveLayer in each, which chooses what to draw from the clip it finds. On the way the
 * coordinates change from component pixels to panel units to design units.
 */
#include "editor/render/PanelRenderer.h"

#include "editor/CompPanel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace geo = tamp::geometry;

namespace
{
// Edges that only touch do not overlap, and an empty rectangle overlaps nothing.
bool overlaps (juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    return ! a.isEmpty() && ! b.isEmpty() && a.getX() < b.getRight() && b.getX() < a.getRight()
           && a.getY() < b.getBottom() && b.getY() < a.getBottom();
}
} // namespace

bool PanelRenderer::backgroundNeedsRender (const juce::Image& cache, int deviceWidth, int deviceHeight,
                                           int resizeSettle)
{
    if (! cache.isValid())
        return true;

    const auto cacheAspect = static_cast<double> (cache.getHeight()) / cache.getWidth();
    const auto deviceAspect = static_cast<double> (deviceHeight) / deviceWidth;
    // Stretching to another aspect would distort the picture, so this forces a render even while a
    // resize settles: 0.50 against 0.53 does, 0.50 against 0.51 can wait.
    if (std::abs (cacheAspect - deviceAspect) > 0.02)
        return true;

    const auto sameSize = cache.getWidth() == deviceWidth && cache.getHeight() == deviceHeight;
    return ! sameSize && resizeSettle == 0;
}

const juce::Image& PanelRenderer::cachedBackground (const CompPanel& panel) { return panel.backgroundCache; }

float PanelRenderer::clipMargin (float componentWidth)
{
    // A pixel covers more design units as the panel shrinks, so the margin grows: 4 + 3 = 7 at
    // design width, 8 + 3 = 11 at half of it, and the cap of 16 below about 0.31.
    return std::min (16.0f, 4.0f / std::max (0.25f, componentWidth / geo::designWidth) + 3.0f);
}

tamp::PanelColours PanelRenderer::coloursFor (const CompPanel& panel)
{
    return tamp::PanelColours::derive (panel.keyFade, panel.slots[CompPanel::mixSlot].value, panel.active);
}

void PanelRenderer::paint (CompPanel& panel, juce::Graphics& g)
{
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto deviceWidth = std::max (1, juce::roundToInt (static_cast<float> (panel.getWidth()) * pixelScale));
    const auto deviceHeight = std::max (1, juce::roundToInt (static_cast<float> (panel.getHeight()) * pixelScale));

    if (backgroundNeedsRender (panel.backgroundCache, deviceWidth, deviceHeight, panel.resizeSettle))
    {
        panel.backgroundCache = juce::Image (juce::Image::ARGB, deviceWidth, deviceHeight, true);
        juce::Graphics cacheGraphics (panel.backgroundCache);
        cacheGraphics.addTransform (juce::AffineTransform::scale (static_cast<float> (deviceWidth) / geo::designWidth));
        drawStaticLayer (panel, cacheGraphics);
    }

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (panel.backgroundCache, panel.getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    const auto scale = panel.getScale();
    // Returns before the division by scale below; the dirty flags stay set for a later paint.
    if (scale <= 0.0f)
        return;

    const auto panelClip = g.getClipBounds().toFloat() / scale;
    drawLiveZones (panel, g, scale);

    // The timer marks drawer areas dirty between paints; what this paint did not cover is
    // requested again so that no update is lost.
    if (panel.keyGraphDirty)
    {
        panel.keyGraphDirty = false;
        if (! panelClip.contains (geo::graphRepaintArea.translated (geo::offsetX, geo::offsetY)))
            panel.repaintDesignRect (geo::graphRepaintArea);
    }
    if (panel.keyReadoutDirty)
    {
        panel.keyReadoutDirty = false;
        if (! panelClip.contains (geo::keyReadout.translated (geo::offsetX, geo::offsetY)))
            panel.repaintDesignRect (geo::keyReadout);
    }
}

void PanelRenderer::drawLiveZones (const CompPanel& panel, juce::Graphics& g, float scale)
{
    // One paint gets every area asked for since the last one, and the bounding box of the meter
    // well and the drawer graph spans nearly the whole panel. So the live layer is drawn zone by
    // zone under the part of the clip inside each zone (each pixel in exactly one of them), and
    // what lies in no area that was asked for is never drawn.
    std::array<juce::Rectangle<int>, 3> zones { geo::repaintAreaFor (geo::meterWell, scale) };
    size_t numZones = 1;
    if (panel.drawerOpen)
    {
        zones[numZones++] = geo::repaintAreaFor (geo::graphRepaintArea, scale);
        zones[numZones++] = geo::repaintAreaFor (geo::keyReadout, scale);
    }

    // One pass more than there are zones: the last takes what lies outside them all. With the
    // drawer open, pass 1 is the graph less the meter well, pass 2 the key readout less both, and
    // pass 3 the rest; with it closed there are two passes.
    for (size_t i = 0; i <= numZones; ++i)
    {
        juce::Graphics::ScopedSaveState saved (g);
        if (i < numZones)
            g.reduceClipRegion (zones[i]);
        for (size_t j = 0; j < std::min (i, numZones); ++j)
            g.excludeClipRegion (zones[j]);
        if (g.isClipEmpty())
            continue;
        // Comes after the clipping because the zones are in component pixels.
        g.addTransform (juce::AffineTransform::scale (scale));
        drawLiveLayer (panel, g);
    }
}

void PanelRenderer::drawLiveLayer (const CompPanel& panel, juce::Graphics& g)
{
    g.addTransform (juce::AffineTransform::translation (geo::offsetX, geo::offsetY));
    // In design units, as it is read after the translation. It is a bounding box and can reach
    // into excluded zones; the tests on it only save work, and the clip region itself decides
    // which pixels change.
    const auto clip = g.getClipBounds().toFloat();
    const auto colours = coloursFor (panel);

    if (overlaps (clip, geo::meterWell))
    {
        juce::Graphics::ScopedSaveState saved (g);
        drawMeterWell (panel, g, colours);
    }

    // A meter repaint cannot touch anything else.
    const auto margin = clipMargin (static_cast<float> (panel.getWidth()));
    if (geo::meterWell.expanded (margin).contains (clip))
        return;

    if (panel.drawerOpen && overlaps (clip, geo::drawerWell))
    {
        juce::Graphics::ScopedSaveState saved (g);
        drawDrawer (panel, g, colours, clip, margin);
    }

    // A clip that starts at 276 or lower is finished here, so a control added below that line has
    // to be drawn before this return.
    if (clip.getY() >= 276.0f)
        return;

    drawModeSelector (panel, g, colours);
    drawThresholdKnob (panel, g);

    {
        juce::Graphics::ScopedSaveState saved (g);
        // The setup view takes the place of the header screen, and the status chips go over
        // either. The saved state keeps clips or transforms set in these calls from reaching the
        // controls that follow.
        if (panel.setupView)
            drawSetupView (panel, g, colours);
        else
            drawHeaderScreen (panel, g, colours);
        drawStatusChips (panel, g, colours);
    }

    drawSetupButton (panel, g);
    drawRatioPresets (panel, g);
    drawSmallKnobValues (panel, g);
    drawSmallKnobs (panel, g);
    drawButtons (panel, g, colours);
}
