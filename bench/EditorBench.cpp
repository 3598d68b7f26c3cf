// Editor costs with JUCE's software renderer into an image: the static layer at scale 1 and 2,
// a meter-well repaint, a drawer-graph repaint and the full live layer, each per paint.

#include "bench/BenchSupport.h"
#include "editor/CompPanel.h"
#include "editor/PanelGeometry.h"
#include "editor/render/PanelRenderer.h"

#include <cmath>

namespace tamp::bench
{
namespace
{
namespace geo = tamp::geometry;

constexpr float displayStepSeconds = 1.0f / 60.0f;

juce::Image makeCanvas (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

/** Share of the pixels in an area of an image that anything was drawn on, in percent: a check
    that a case really paints, shown as the counter "drawn %". */
double drawnPercent (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int64_t drawn = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 0)
                ++drawn;
    return area.isEmpty()
               ? 0.0
               : 100.0 * static_cast<double> (drawn) / static_cast<double> (area.getWidth() * area.getHeight());
}

/** A panel in a typical playing state: values on every slot, moving meters, a full key history. */
void fillPanel (CompPanel& panel, bool drawerOpen, float scale)
{
    panel.setDrawerState (drawerOpen, 0);
    panel.setSize (juce::roundToInt (geo::designWidth * scale),
                   juce::roundToInt ((drawerOpen ? geo::openHeight : geo::closedHeight) * scale));
    panel.setMode (1, "BUS", false);
    panel.setSidechainState (false, true);
    panel.setDuckState (false, 1, 0);
    panel.setEffectiveThreshold (-20.0f);

    for (int i = 0; i < CompPanel::numKeyColumns; ++i)
        panel.pushKeyPeak (-24.0f + 14.0f * std::sin (static_cast<float> (i) * 0.05f), 0.01f);
    for (int i = 0; i < 30; ++i)
        panel.updateMeters (-9.0f, -11.0f, -15.0f, -16.0f, 7.5f, displayStepSeconds);
}

/** Renders the background once, as the first paint does, so later paints reuse the cache. */
void warmUp (CompPanel& panel)
{
    auto canvas = makeCanvas (panel.getWidth(), panel.getHeight());
    juce::Graphics g (canvas);
    panel.paint (g);
}

void runStaticLayer (benchmark::State& state, float scale)
{
    CompPanel panel;
    fillPanel (panel, false, scale);
    const int width = panel.getWidth(), height = panel.getHeight();
    juce::Image last;

    for (auto _ : state)
    {
        // What the paint does when the cache must be rendered: a fresh image, then the layer.
        auto cache = makeCanvas (width, height);
        {
            juce::Graphics g (cache);
            g.addTransform (juce::AffineTransform::scale (static_cast<float> (width) / geo::designWidth));
            PanelRenderer::drawStaticLayer (panel, g);
        }
        last = cache;
    }

    state.counters["drawn %"] = drawnPercent (last, last.getBounds());
}

/** A repaint of one design rectangle, the way the panel requests it, with the cache warm. */
void runAreaRepaint (benchmark::State& state, bool drawerOpen, geo::Rect area, bool pushKeyPoints)
{
    CompPanel panel;
    fillPanel (panel, drawerOpen, 1.0f);
    warmUp (panel);
    auto canvas = makeCanvas (panel.getWidth(), panel.getHeight());
    const auto clip = geo::repaintAreaFor (area, panel.getScale());
    int tick = 0;

    for (auto _ : state)
    {
        // New values every time, as at each display tick.
        const float wobble = 3.0f * std::sin (static_cast<float> (++tick) * 0.3f);
        panel.updateMeters (-9.0f + wobble, -11.0f - wobble, -15.0f + wobble, -16.0f, 7.5f + wobble,
                            displayStepSeconds);
        if (pushKeyPoints)
            panel.pushKeyPeak (-20.0f + 2.0f * wobble, 0.01f);

        juce::Graphics g (canvas);
        g.reduceClipRegion (clip);
        panel.paint (g);
    }

    state.counters["drawn %"] = drawnPercent (canvas, clip);
}

/** The whole live layer over a warm cache, without the background blit. */
void runLiveLayer (benchmark::State& state, bool drawerOpen)
{
    CompPanel panel;
    fillPanel (panel, drawerOpen, 1.0f);
    warmUp (panel);
    auto canvas = makeCanvas (panel.getWidth(), panel.getHeight());

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (panel.getScale()));
        PanelRenderer::drawLiveLayer (panel, g);
    }

    state.counters["drawn %"] = drawnPercent (canvas, canvas.getBounds());
}

/** A full paint: the cache stretched onto the component plus the live layer. */
void runFullPaint (benchmark::State& state, bool drawerOpen)
{
    CompPanel panel;
    fillPanel (panel, drawerOpen, 1.0f);
    warmUp (panel);
    auto canvas = makeCanvas (panel.getWidth(), panel.getHeight());

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        panel.paint (g);
    }

    state.counters["drawn %"] = drawnPercent (canvas, canvas.getBounds());
}
} // namespace

void registerEditorCases()
{
    addCase ("Editor/static-layer/scale1", runStaticLayer, 1.0f)->Unit (benchmark::kMillisecond);
    addCase ("Editor/static-layer/scale2", runStaticLayer, 2.0f)->Unit (benchmark::kMillisecond);
    addCase ("Editor/meter-well-repaint/scale1", runAreaRepaint, false, geo::meterWell, false)
        ->Unit (benchmark::kMillisecond);
    addCase ("Editor/drawer-graph-repaint/scale1", runAreaRepaint, true, geo::graphRepaintArea, true)
        ->Unit (benchmark::kMillisecond);
    addCase ("Editor/live-layer/scale1", runLiveLayer, false)->Unit (benchmark::kMillisecond);
    addCase ("Editor/live-layer-drawer-open/scale1", runLiveLayer, true)->Unit (benchmark::kMillisecond);
    addCase ("Editor/full-paint/scale1", runFullPaint, false)->Unit (benchmark::kMillisecond);
}
} // namespace tamp::bench
