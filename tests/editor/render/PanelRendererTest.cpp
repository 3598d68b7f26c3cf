/*
 * Paints a CompPanel offscreen and checks the pixels, and checks the rules by which its static
 * background is cached. A paint stretches the cached image over the panel and draws the live layer
 * (knobs, meters, graphs) on top. The fixture owns one panel: a test sets its state, paints it
 * into an image, then reads pixels at design coordinates or looks at the cache through
 * PanelRenderer. The cache exists only after a paint, and a resize counts as settled only after
 * timer ticks, so the order of painting, resizing and ticking matters.
 */
#include "editor/render/PanelRenderer.h"

#include "editor/CompPanel.h"
#include "editor/PanelGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
juce::Image blankCache (int width, int height) { return juce::Image (juce::Image::ARGB, width, height, true); }

TEST (PanelBackgroundCache, RenderRules)
{
    struct Case
    {
        const char* what;
        int cacheWidth, cacheHeight; // 0: no cache yet
        int deviceWidth, deviceHeight;
        int resizeSettle;
        bool render;
    };
    // The aspect here is height over width. 272 / 1072 is 0.2537 and 408 / 1608 is the same, so
    // that resize can be stretched. 290 / 1072 is 0.2705, off by 0.017, and still stretches; 296 /
    // 1072 is 0.2761, off by 0.022, and must render although the resize has not settled.
    const Case cases[] = {
        { "first paint", 0, 0, 1072, 272, 0, true },
        { "same size", 1072, 272, 1072, 272, 0, false },
        { "same size while settling", 1072, 272, 1072, 272, 3, false },
        { "resize settling: stretch", 1072, 272, 1608, 408, 3, false },
        { "resize settled", 1072, 272, 1608, 408, 0, true },
        { "drawer opened while settling", 1072, 272, 1072, 452, 3, true },
        { "aspect within 0.02 while settling", 1072, 272, 1072, 290, 3, false },
        { "aspect beyond 0.02 while settling", 1072, 272, 1072, 296, 3, true },
    };

    for (const auto& c : cases)
    {
        // A default juce::Image is null, which is how the panel looks before its first paint.
        const auto cache = c.cacheWidth > 0 ? blankCache (c.cacheWidth, c.cacheHeight) : juce::Image();
        EXPECT_EQ (PanelRenderer::backgroundNeedsRender (cache, c.deviceWidth, c.deviceHeight, c.resizeSettle),
                   c.render)
            << c.what;
    }
}

// The argument is the panel width in device pixels and the scale is that width over 1072. The cap
// of 16 takes over once 4 / scale passes 13, at widths below about 330.
TEST (PanelBackgroundCache, ClipMarginCoversTheRepaintRounding)
{
    EXPECT_FLOAT_EQ (PanelRenderer::clipMargin (1072.0f), 7.0f); // 4 / 1 + 3
    EXPECT_FLOAT_EQ (PanelRenderer::clipMargin (2144.0f), 5.0f); // 4 / 2 + 3
    EXPECT_FLOAT_EQ (PanelRenderer::clipMargin (268.0f), 16.0f); // scale 0.25: 19, capped
    EXPECT_FLOAT_EQ (PanelRenderer::clipMargin (10.0f), 16.0f); // scale floored at 0.25
}

//==============================================================================
/** Paints a panel the way its window would, at a given device pixel scale. */
juce::Image paintPanel (CompPanel& panel, float pixelScale = 1.0f)
{
    // The snapshot is sized in device pixels: a 1072-wide panel at scale 2 gives an image 2144
    // wide.
    return panel.createComponentSnapshot (panel.getLocalBounds(), true, pixelScale);
}

/** The pixel under a design point of a 1072-wide panel painted at a device pixel scale. */
juce::Colour pixelAt (const juce::Image& image, float designX, float designY, float pixelScale = 1.0f)
{
    // The panel's top left corner is design point (-20, 14). At scale 4, design (754, 174) is
    // pixel (774 * 4, 160 * 4) = (3096, 640). A point off the image reads as transparent black
    // with brightness 0, so a test for a dark pixel means something only if its point lies inside.
    return image.getPixelAt (static_cast<int> (std::floor ((designX + 20.0f) * pixelScale)),
                             static_cast<int> (std::floor ((designY - 14.0f) * pixelScale)));
}

struct PanelRendering : ::testing::Test
{
    PanelRendering() { panel.setSize (1072, 272); }

    // The open panel is 180 taller at the same width, so design coordinates keep their scale of 1.
    // The new size also starts the settling count, which a test ends with settleResize if it needs
    // to.
    void openDrawer (int page)
    {
        panel.setDrawerState (true, page);
        panel.setSize (1072, 452);
    }

    // Calls the timer callback directly, so no test waits for real time. The count must be enough
    // to bring the settling countdown to zero.
    void settleResize()
    {
        for (int tick = 0; tick < 5; ++tick)
            panel.timerCallback();
    }

    CompPanel panel;
};

TEST_F (PanelRendering, CacheIsRenderedOnceAndReused)
{
    EXPECT_FALSE (PanelRenderer::cachedBackground (panel).isValid());
    paintPanel (panel);
    // Copying a juce::Image shares its pixels. Holding this copy keeps the pixel data alive, so a
    // new render could not reuse the address and pass the identity check below.
    const auto first = PanelRenderer::cachedBackground (panel);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), 1072);
    EXPECT_EQ (first.getHeight(), 272);

    paintPanel (panel);
    EXPECT_EQ (PanelRenderer::cachedBackground (panel).getPixelData(), first.getPixelData());
}

TEST_F (PanelRendering, CacheFollowsTheDevicePixelScale)
{
    paintPanel (panel, 2.0f);
    EXPECT_EQ (PanelRenderer::cachedBackground (panel).getWidth(), 2144);
    EXPECT_EQ (PanelRenderer::cachedBackground (panel).getHeight(), 544);
}

TEST_F (PanelRendering, ResizeStretchesTheCacheUntilItSettles)
{
    paintPanel (panel);
    const auto before = PanelRenderer::cachedBackground (panel);

    // One and a half times the size with the aspect unchanged, so only the settling count decides
    // when the cache is replaced.
    panel.setSize (1608, 408);
    paintPanel (panel);
    EXPECT_EQ (PanelRenderer::cachedBackground (panel).getPixelData(), before.getPixelData());

    settleResize();
    paintPanel (panel);
    EXPECT_EQ (PanelRenderer::cachedBackground (panel).getWidth(), 1608);
    EXPECT_EQ (PanelRenderer::cachedBackground (panel).getHeight(), 408);
}

TEST_F (PanelRendering, APaintOfSeveralAreasDrawsThemAsAFullPaintDoes)
{
    namespace geo = tamp::geometry;
    openDrawer (0);
    settleResize();
    // The peaks swing between -50 and -10 dB, which gives the graph an uneven edge where a
    // clipping error would show.
    for (int i = 0; i < 300; ++i)
        panel.pushKeyPeak (-30.0f + 20.0f * std::sin (static_cast<float> (i) * 0.1f), 0.01f);
    panel.updateMeters (-6.0f, -8.0f, -10.0f, -12.0f, 5.0f, 1.0f / 60.0f);
    paintPanel (panel); // renders the cached background
    juce::Image full (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        juce::Graphics g (full);
        panel.paint (g);
    }

    // The reference: the cached background as the paint lays it, then the whole live layer in one pass.
    juce::Image reference (juce::Image::ARGB, full.getWidth(), full.getHeight(), true);
    {
        juce::Graphics g (reference);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (PanelRenderer::cachedBackground (panel), reference.getBounds().toFloat(),
                     juce::RectanglePlacement::stretchToFit);
        PanelRenderer::drawLiveLayer (panel, g);
    }

    // What one paint is handed when the meter well and the drawer graph were both asked for.
    juce::RectangleList<int> region;
    // RectangleList keeps its rectangles free of overlaps, so no pixel is compared twice. Clipping
    // to the list, not to its bounding box, is what hands the paint several separate areas.
    region.add (geo::repaintAreaFor (geo::meterWell, 1.0f));
    region.add (geo::repaintAreaFor (geo::graphRepaintArea, 1.0f));
    juce::Image partial (juce::Image::ARGB, full.getWidth(), full.getHeight(), true);
    {
        juce::Graphics g (partial);
        g.reduceClipRegion (region);
        panel.paint (g);
    }

    int compared = 0;
    for (const auto& area : region)
    {
        // Outside the image both sides would read as transparent black, which would match
        // trivially and swell the count.
        const auto inside = area.getIntersection (full.getBounds());
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x, ++compared)
                ASSERT_EQ (partial.getPixelAt (x, y).getARGB(), reference.getPixelAt (x, y).getARGB())
                    << "at " << x << ", " << y;
    }
    // Guards against empty areas, for which the loop above would pass without comparing anything.
    EXPECT_GT (compared, 100000);

    for (int y = 0; y < full.getHeight(); ++y)
        for (int x = 0; x < full.getWidth(); ++x)
            ASSERT_EQ (full.getPixelAt (x, y).getARGB(), reference.getPixelAt (x, y).getARGB())
                << "at " << x << ", " << y;
}

TEST_F (PanelRendering, OpeningTheDrawerRendersTheDrawerWellAtOnce)
{
    // This paint leaves a cache of the closed height, which the opening has to replace.
    // settleResize is not called, so it is the change of aspect that forces the render.
    auto closed = paintPanel (panel);
    openDrawer (0);
    const auto open = paintPanel (panel);
    EXPECT_EQ (PanelRenderer::cachedBackground (panel).getHeight(), 452);

    // The drawer well's dark recess, not the light drawer background.
    EXPECT_LT (pixelAt (open, 70.0f, 440.0f).getBrightness(), 0.1f);
    EXPECT_GT (pixelAt (open, 30.0f, 440.0f).getBrightness(), 0.7f);
}

TEST_F (PanelRendering, ButtonsLightUpForTheirStates)
{
    // A point on each button face clear of its label.
    const auto bypassFace = [] (const juce::Image& image) { return pixelAt (image, 917.0f, 250.0f); };
    const auto autoMakeupFace = [] (const juce::Image& image) { return pixelAt (image, 830.0f, 250.0f); };
    // Grey has equal red and blue, so a bright but unlit face fails the second condition.
    const auto isLit = [] (juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getBlue() + 60; };

    EXPECT_FALSE (isLit (bypassFace (paintPanel (panel))));
    panel.setActive (false);
    EXPECT_TRUE (isLit (bypassFace (paintPanel (panel))));

    panel.setAutoMakeup (true);
    EXPECT_TRUE (isLit (autoMakeupFace (paintPanel (panel))));
    // An external key that is really in use overrides auto makeup.
    panel.setSidechainState (true, true);
    EXPECT_FALSE (isLit (autoMakeupFace (paintPanel (panel))));
}

TEST_F (PanelRendering, AutoReleaseFadesTheReleaseRingButNotTheBody)
{
    // The first (always lit) dot of the release ring: angle -135 on radius 29.6 about (754, 184).
    const auto firstDotX = 754.0f - 29.6f * 0.70710678f, firstDotY = 184.0f + 29.6f * 0.70710678f;

    // Both paints use the same slot value and differ only in the text, so the fade can come only
    // from "AUTO".
    panel.setSlot (CompPanel::releaseSlot, 0.45f, "120 ms");
    const auto normal = paintPanel (panel, 4.0f);
    panel.setSlot (CompPanel::releaseSlot, 0.45f, "AUTO");
    const auto faded = paintPanel (panel, 4.0f);

    EXPECT_GT (pixelAt (normal, firstDotX, firstDotY, 4.0f).getBrightness(), 0.95f);
    EXPECT_LT (pixelAt (faded, firstDotX, firstDotY, 4.0f).getBrightness(), 0.92f);
    EXPECT_EQ (pixelAt (normal, 754.0f, 174.0f, 4.0f), pixelAt (faded, 754.0f, 174.0f, 4.0f)); // the knob cap
}

TEST_F (PanelRendering, KeyHistoryIsHighlightedOnlyAboveTheThresholdLine)
{
    openDrawer (0);
    // The graph has 2 units per dB: y = 316 + 2 * 30 = 376 for the line and 316 + 2 * 10 = 336 for
    // the peaks. The sampled points 356, 410 and 326 lie between the two, below both and above
    // both.
    panel.setEffectiveThreshold (-30.0f); // line at y 376
    for (int i = 0; i < 800; ++i)
        panel.pushKeyPeak (-10.0f, 0.01f); // history top at y 336

    const auto image = paintPanel (panel, 4.0f);
    EXPECT_EQ (pixelAt (image, 674.0f, 356.0f, 4.0f), juce::Colour (0xff8e8e94)); // above the line
    EXPECT_EQ (pixelAt (image, 674.0f, 410.0f, 4.0f), juce::Colour (0xff3a3a40)); // below the line
    EXPECT_LT (pixelAt (image, 674.0f, 326.0f, 4.0f).getBrightness(), 0.1f); // above the history
}

TEST_F (PanelRendering, AbsentExternalKeySuppressesTheHistory)
{
    openDrawer (0);
    panel.setEffectiveThreshold (-30.0f);
    for (int i = 0; i < 800; ++i)
        panel.pushKeyPeak (-10.0f, 0.01f);
    // The key goes missing after the peaks were pushed, so the paint has to hide history that is
    // already stored.
    panel.setSidechainState (true, false);

    const auto image = paintPanel (panel, 4.0f);
    EXPECT_LT (pixelAt (image, 674.0f, 356.0f, 4.0f).getBrightness(), 0.1f);
    EXPECT_LT (pixelAt (image, 674.0f, 410.0f, 4.0f).getBrightness(), 0.1f);
    EXPECT_GT (pixelAt (image, 674.0f, 376.0f, 4.0f).getBrightness(), 0.7f); // the threshold line stays
}

TEST_F (PanelRendering, BypassDimsTheHeaderReadouts)
{
    // The mix readout "100%" centred at (944, 91): its brightest pixel.
    const auto brightest = [] (const juce::Image& image)
    {
        // Glyph edges are antialiased and their exact place depends on the font, so the whole 38
        // by 14 box is searched instead of one fixed pixel.
        float best = 0.0f;
        for (float x = 925.0f; x < 963.0f; x += 1.0f)
            for (float y = 84.0f; y < 98.0f; y += 1.0f)
                best = std::max (best, pixelAt (image, x, y).getBrightness());
        return best;
    };

    const auto active = brightest (paintPanel (panel));
    panel.setActive (false);
    const auto bypassed = brightest (paintPanel (panel));
    EXPECT_GT (active, 0.9f);
    EXPECT_LT (bypassed, 0.5f);
}
} // namespace
