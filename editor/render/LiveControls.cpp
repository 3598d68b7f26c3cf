// The controls on the plate and the mode selector: drawn live over the cached background.

#include "editor/CompPanel.h"
#include "editor/render/Controls.h"
#include "editor/render/Palette.h"
#include "editor/render/PanelFonts.h"
#include "editor/render/PanelRenderer.h"
#include "editor/render/Readouts.h"

#include <cmath>

namespace geo = tamp::geometry;

namespace
{
const juce::Colour pointerColour (0xfff4f4f4);

} // namespace

// The index counts only together with the kind: the same number under another kind of press shows
// no knob as pressed.
bool PanelRenderer::isKnobPressed (const CompPanel& panel, int slot)
{
    return panel.pressKind == HitKind::Knob && panel.pressIndex == slot;
}

// Each part has its own hit kind, so a press lights that part alone. The arrows sit 63 units
// either side of the name's centre at 390.
void PanelRenderer::drawModeSelector (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours)
{
    tamp::drawAnchoredText (g, panel.modeName, 390.0f, 49.3f, tamp::panelFont (11.0f, true, 0.12f),
                            panel.pressKind == HitKind::ModeName ? colours.accent : juce::Colours::white,
                            juce::Justification::centred);
    tamp::drawModeArrow (g, 327.0f, false, panel.pressKind == HitKind::ModePrevious, colours.accent);
    tamp::drawModeArrow (g, 453.0f, true, panel.pressKind == HitKind::ModeNext, colours.accent);
}

void PanelRenderer::drawThresholdKnob (const CompPanel& panel, juce::Graphics& g)
{
    const auto& slot = panel.slots[CompPanel::thresholdSlot];
    const juce::Point<float> centre (geo::thresholdKnob.centreX, geo::thresholdKnob.centreY);

    // Scale and pointer get the same value and the same 120, and must change together to stay in
    // step. A value of 0 turns the pointer to -120 degrees, 0.25 to -60 and 1 to 120.
    tamp::drawDotScale (g, centre, 65.0f, 25, slot.value, 120.0f, 1.782f);
    tamp::drawPointer (g, centre, 27.0f, 43.2f, -120.0f + 240.0f * slot.value, 1.674f, pointerColour);
    tamp::drawAnchoredText (g, slot.text, 409.0f, 224.5f, tamp::panelFont (11.7f, false), tamp::palette::inkDark,
                            juce::Justification::centredLeft);
}

void PanelRenderer::drawSetupButton (const CompPanel& panel, juce::Graphics& g)
{
    tamp::drawPill (g, geo::setupButton, panel.setupView, panel.pressKind == HitKind::SetupButton);

    // The ink follows the view, not the press: dark while the setup view is on, light otherwise.
    const juce::Colour ink (panel.setupView ? 0xff101012 : 0xffd0d0d4);
    g.setColour (ink);

    // Three little sliders.
    constexpr float lineY[] = { 49.0f, 52.0f, 55.0f };
    constexpr float dotX[] = { 928.5f, 925.0f, 927.0f };
    for (int i = 0; i < 3; ++i)
    {
        // Half the height comes off lineY, so that line and dot are both centred on it.
        g.fillRect (juce::Rectangle<float> (923.0f, lineY[i] - 0.35f, 8.0f, 0.7f));
        g.fillEllipse (dotX[i] - 1.1f, lineY[i] - 1.1f, 2.2f, 2.2f);
    }

    tamp::drawAnchoredText (g, "SETUP", 935.0f, 52.0f, tamp::panelFont (9.0f, true, 0.05f), ink,
                            juce::Justification::centredLeft);
}

void PanelRenderer::drawRatioPresets (const CompPanel& panel, juce::Graphics& g)
{
    const auto font = tamp::panelFont (9.6f, true, 0.02f);

    for (size_t i = 0; i < geo::ratioPresetValues.size(); ++i)
    {
        const auto preset = geo::ratioPresetValues[i];
        const auto x = geo::ratioPresetFirstX + geo::ratioPresetPitch * static_cast<float> (i);
        const auto text = juce::String (juce::roundToInt (preset));
        // A tolerance, since a float ratio need not land exactly on a preset: 4.04 would select a
        // preset of 4, 4.06 would not.
        const auto selected = std::abs (preset - panel.curveRatio) < 0.05f;

        // The pale copy lies 0.6 units lower and goes first, so that the number covers it and only
        // a light lower edge is left.
        tamp::drawAnchoredText (g, text, x, 172.1f, font, juce::Colours::white.withAlpha (0.5f),
                                juce::Justification::centred);
        tamp::drawAnchoredText (g, text, x, 171.5f, font,
                                selected ? juce::Colour (0xff1c1c1e) : juce::Colour (0xff5a5a5a).withAlpha (0.75f),
                                juce::Justification::centred);
    }

    tamp::drawRatioThumb (g, { tamp::ratioThumbX (panel.curveRatio), 190.0f }, panel.pressKind == HitKind::RatioPreset);
}

void PanelRenderer::drawSmallKnobValues (const CompPanel& panel, juce::Graphics& g)
{
    const auto font = tamp::panelFont (10.8f, false);

    for (const auto& label : tamp::knobLabels())
    {
        // A copy, so shortening the ratio below leaves the slot's own text alone.
        auto text = panel.slots[static_cast<size_t> (label.slot)].text;
        if (label.slot == CompPanel::ratioSlot)
            text = tamp::shortRatioText (text);

        tamp::drawAnchoredText (g, text, tamp::labelRightEdge (label) + 4.5f, 226.2f, font, tamp::palette::inkDark,
                                juce::Justification::centredLeft);
    }
}

void PanelRenderer::drawSmallKnobs (const CompPanel& panel, juce::Graphics& g)
{
    for (const auto& knob : { geo::attackKnob, geo::releaseKnob, geo::makeupKnob, geo::mixKnob })
    {
        const juce::Point<float> centre (knob.centreX, knob.centreY);
        const auto r = knob.radius;
        const auto& slot = panel.slots[static_cast<size_t> (knob.slot)];

        tamp::drawSmallKnob (g, centre, r, isKnobPressed (panel, knob.slot));

        // With auto release the release time does not apply: ring and pointer fade, the body stays.
        const auto faded = knob.slot == CompPanel::releaseSlot && slot.text == CompPanel::autoReleaseText;
        // The test above reads the slot's text, not panel.autoRelease, so the fade depends on that
        // text matching autoReleaseText exactly. Ring and pointer go into one layer that is
        // blended at 0.35 as a whole; the end call below hangs on the same flag, which keeps begin
        // and end paired.
        if (faded)
            g.beginTransparencyLayer (0.35f);

        tamp::drawDotScale (g, centre, r + 6.5f, 15, slot.value, 135.0f, 1.15f);
        // Lengths scale with the knob, angles do not: a radius of 10 puts the pointer from 4.2 to
        // 7.8, and a value of 0.25 turns it to -67.5 degrees.
        tamp::drawPointer (g, centre, 0.42f * r, 0.78f * r, -135.0f + 270.0f * slot.value, 1.5f, pointerColour);

        if (faded)
            g.endTransparencyLayer();
    }
}

void PanelRenderer::drawButtons (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours)
{
    const auto keyInUse = panel.externalKey && panel.keyPresent;
    const auto tint = colours.keyTint;

    tamp::drawButton (g, geo::autoReleaseButton, "AUTO", panel.autoRelease,
                      panel.pressKind == HitKind::AutoReleaseButton, tint);
    // Auto makeup shows as off while an external key is in use, even if its own flag is still set.
    tamp::drawButton (g, geo::autoMakeupButton, "AUTO", panel.autoMakeup && ! keyInUse,
                      panel.pressKind == HitKind::AutoMakeupButton, tint);
    // Lit by ducking as well as by a key in use. An open drawer gives the button its pressed look
    // without a press.
    tamp::drawButton (g, geo::sidechainButton, "SIDECHAIN", panel.duckEnabled || keyInUse,
                      panel.drawerOpen || panel.pressKind == HitKind::SidechainButton, tint);
    tamp::drawButton (g, geo::bypassButton, "BYPASS", ! panel.active, panel.pressKind == HitKind::BypassButton, tint);
}
