/*
 * Converts between design units and component pixels and finds the control under a design point.
 * hitTest asks the areas in a fixed order and the first match wins: round knobs, mode selector,
 * setup button, header screen, the buttons below it, and the drawer last. The header screen and
 * the drawer have their own helpers, which read from the HitContext what is laid out at the
 * moment. Nothing is remembered between calls, so the context must describe the current state each
 * time.
 */
#include "PanelGeometry.h"

#include <algorithm>
#include <cmath>

namespace tamp::geometry
{
Rect setupKnob (int i) { return { 504.0f + 116.0f * (float) i, 61.0f, 104.0f, 30.0f }; }

Rect setupSwitch (int i) { return { 502.0f + 116.0f * (float) i, 104.0f, 74.0f, 22.0f }; }

// The dividing line between a switch's two halves, 37 units from its left edge: switch 1 spans 618
// to 692 and divides at 655. It must move together with setupSwitch.
float setupSwitchRightX (int i) { return 539.0f + 116.0f * (float) i; }

// Width and pitch are both 58, so the buttons touch; a shared edge such as x = 121 belongs to the
// right-hand one.
Rect duckShapeButton (int i) { return { 63.0f + 58.0f * (float) i, 394.0f, 58.0f, 44.0f }; }

int ratioPresetAt (float designX)
{
    // Halves round away from zero, like every other rounding in the system.
    const auto k = std::round ((designX - ratioPresetFirstX) / ratioPresetPitch);
    // Points beyond either end of the row give the nearest preset, 0 or 5.
    return (int) std::clamp (k, 0.0f, 5.0f);
}

juce::Point<float> toComponent (juce::Point<float> design, float scale)
{
    return { (design.x + offsetX) * scale, (design.y + offsetY) * scale };
}

juce::Point<float> toDesign (juce::Point<float> component, float scale)
{
    // Exact inverse of toComponent: the offset is in design units, so it comes off after the
    // division. The scale must not be zero.
    return { component.x / scale - offsetX, component.y / scale - offsetY };
}

juce::Rectangle<int> repaintAreaFor (Rect design, float scale)
{
    const auto topLeft = toComponent (design.getTopLeft(), scale);
    const auto bottomRight = toComponent (design.getBottomRight(), scale);
    // Rounds outwards and then adds 2 pixels per side for soft edges: 10.4 to 20.2 becomes 10 to
    // 21, then 8 to 23.
    return Rect::leftTopRightBottom (topLeft.x, topLeft.y, bottomRight.x, bottomRight.y)
        .getSmallestIntegerContainer()
        .expanded (2);
}

namespace
{
bool insideCircle (const KnobCircle& knob, juce::Point<float> p)
{
    return p.getDistanceFrom ({ knob.centreX, knob.centreY }) <= knob.radius + 2.0f;
}

PanelHit hit (HitKind kind, int index = -1) { return { kind, index }; }

PanelHit hitHeaderScreen (const HitContext& context, juce::Point<float> p)
{
    // Chips are tested before the controls of either view, so they win where they overlap.
    for (int i = 0; i < context.chipCount; ++i)
        if (context.chipBounds[(size_t) i].contains (p))
            return hit (HitKind::StatusChip, context.chipTargets[(size_t) i]);

    if (context.setupView)
    {
        for (int i = 0; i < (int) setupKnobSlots.size(); ++i)
            if (setupKnob (i).contains (p))
                return hit (HitKind::Knob, setupKnobSlots[(size_t) i]);

        for (int i = 0; i < 3; ++i)
        {
            if (i == 0 && ! context.detectorSelectable)
                continue;

            // Two indices per switch, left half even and right half odd: on switch 1, x = 654
            // gives 2 and x = 655 gives 3.
            if (setupSwitch (i).contains (p))
                return hit (HitKind::SetupSwitch, 2 * i + (p.x >= setupSwitchRightX (i) ? 1 : 0));
        }
    }
    else if (ratioReadout.contains (p))
    {
        // Slot numbers here and in hitDrawer are literals that must match CompPanel::Slot: 1
        // ratio, 7 sidechain high-pass, 12 duck depth, 13 duck length.
        return hit (HitKind::Knob, 1);
    }

    return {};
}

PanelHit hitDrawer (const HitContext& context, juce::Point<float> p)
{
    for (int page = 0; page < 2; ++page)
        if (drawerTabs[(size_t) page].expanded (3.0f).contains (p))
            return hit (HitKind::DrawerTab, page);

    if (context.drawerStatusWidth >= 0.0f)
    {
        const auto w = context.drawerStatusWidth;
        // The right edge stays at 354 and the area grows leftwards: a width of 60 covers 286 to
        // 354.
        if (Rect { 346.0f - w, 315.0f, w + 8.0f, 16.0f }.contains (p))
            return hit (HitKind::DrawerStatus);
    }

    if (context.drawerPage == 1)
    {
        // Cells are 26 units wide from x = 66, so x = 100 gives 34 / 26, cut to 1. The clamp holds
        // the outer edges in range.
        if (duckRateSelector.expanded (0.0f, 3.0f).contains (p))
            return hit (HitKind::DuckRate, std::clamp ((int) ((p.x - 66.0f) / 26.0f), 0, 4));
        if (duckDepthKnob.contains (p))
            return hit (HitKind::Knob, 12);
        if (duckLengthKnob.contains (p))
            return hit (HitKind::Knob, 13);
        for (int i = 0; i < 5; ++i)
            if (duckShapeButton (i).contains (p))
                return hit (HitKind::DuckShape, i);
        if (duckPadArea.contains (p))
            return hit (HitKind::DuckPad);
    }
    else
    {
        if (keySourceSwitch.expanded (2.0f, 3.0f).contains (p))
            return hit (HitKind::KeySource, p.x >= 101.0f ? 1 : 0);
        if (scHpfKnob.contains (p))
            return hit (HitKind::Knob, 7);
    }

    return {};
}
} // namespace

PanelHit hitTest (const HitContext& context, juce::Point<float> p)
{
    for (const auto& knob : mainKnobs)
        if (insideCircle (knob, p))
            return hit (HitKind::Knob, knob.slot);

    if (modeSelector.contains (p))
    {
        if (p.x < modeSelector.getX() + 30.0f)
            return hit (HitKind::ModePrevious);
        if (p.x > modeSelector.getRight() - 30.0f)
            return hit (HitKind::ModeNext);
        return hit (HitKind::ModeName);
    }

    if (setupButton.expanded (3.0f).contains (p))
        return hit (HitKind::SetupButton);

    // Returns even without a hit, so a point on the header screen never reaches the tests below.
    if (headerScreen.contains (p))
        return hitHeaderScreen (context, p);

    if (ratioPresets.contains (p))
        return hit (HitKind::RatioPreset, ratioPresetAt (p.x));
    if (sidechainButton.contains (p))
        return hit (HitKind::SidechainButton);
    if (autoReleaseButton.contains (p))
        return hit (HitKind::AutoReleaseButton);
    if (autoMakeupButton.contains (p))
        return hit (HitKind::AutoMakeupButton);
    if (bypassButton.contains (p))
        return hit (HitKind::BypassButton);

    if (context.drawerOpen && drawerWell.contains (p))
        return hitDrawer (context, p);

    return {};
}
} // namespace tamp::geometry
