// The header screen: ratio, times, makeup and mix readouts, the setup view and the status chips.

#include "editor/CompPanel.h"
#include "editor/JuceCompat.h"
#include "editor/render/Controls.h"
#include "editor/render/Palette.h"
#include "editor/render/PanelFonts.h"
#include "editor/render/PanelRenderer.h"
#include "editor/render/Readouts.h"
#include "params/ValueText.h"

namespace geo = tamp::geometry;

namespace
{
// Indexed directly by focusSlot, so the order must match the panel's slot numbers.
const char* const focusNames[] = { "THRESHOLD", "RATIO", "ATTACK", "RELEASE", "KNEE", "MAKEUP", "MIX" };
} // namespace

// Draws the live values over the header: ratio, envelope, attack and release times, makeup and
// mix. The texts come ready-made from the panel's slots, and a pressed knob turns its readout to
// the accent colour.
void PanelRenderer::drawHeaderScreen (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours)
{
    using namespace tamp;
    const auto a = colours.a;
    const auto pressed = [&panel] (int slot) { return isKnobPressed (panel, slot); };
    const auto readoutColour = [&] (int slot)
    { return (pressed (slot) ? colours.accent : juce::Colours::white).withMultipliedAlpha (a); };

    // Texts of five or more characters drop from size 24 to 19 so that they still fit the ratio
    // area.
    const auto ratioText = shortRatioText (panel.slots[CompPanel::ratioSlot].text);
    drawAnchoredText (g, ratioText, geo::ratioReadout.getCentreX(), geo::ratioReadout.getCentreY(),
                      panelFont (ratioText.length() > 4 ? 19.0f : 24.0f, false, -0.03f),
                      pressed (CompPanel::ratioSlot) ? colours.accent : juce::Colours::white.withAlpha (a),
                      juce::Justification::centred);

    // The envelope goes in before the time readouts, so their text lies on top of it.
    drawEnvelopeGraph (panel, g, colours);

    const auto timeFont = panelFont (10.2f, false);
    drawAnchoredText (g, panel.slots[CompPanel::attackSlot].text, geo::attackKnob.centreX, 118.0f, timeFont,
                      readoutColour (CompPanel::attackSlot), juce::Justification::centred);
    drawAnchoredText (g, panel.slots[CompPanel::releaseSlot].text, geo::releaseKnob.centreX, 118.0f, timeFont,
                      readoutColour (CompPanel::releaseSlot), juce::Justification::centred);

    g.setColour (juce::Colour (0xff26262b));
    g.fillRect (juce::Rectangle<float> (803.7f, 68.0f, 0.6f, 52.0f));

    // The box is 80 wide and starts 40 left of the knob's centre, which centres the value over the
    // knob. Its vertical middle, 80 + 11, is the 91 used for the mix text, so both values share
    // one line.
    drawValueWithUnit (g, panel.slots[CompPanel::makeupSlot].text,
                       { geo::makeupKnob.centreX - 40.0f, 80.0f, 80.0f, 22.0f }, 16.0f,
                       readoutColour (CompPanel::makeupSlot), juce::Justification::centred);
    drawAnchoredText (g, panel.slots[CompPanel::mixSlot].text, geo::mixKnob.centreX, 91.0f,
                      panelFont (16.0f, false, -0.03f), readoutColour (CompPanel::mixSlot),
                      juce::Justification::centred);
}

// Draws the setup page: a short-lived readout of the knob in focus, four value fields and three
// two-way switches. Unlike the header readouts, nothing here is multiplied by colours.a.
void PanelRenderer::drawSetupView (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours)
{
    using namespace tamp;
    const auto labelFont = panelFont (9.0f, true, 0.06f);
    const auto labelColour = screenLabelColour();

    // Slot 0, the threshold, gets no line here. The upper limit also keeps the index inside
    // focusNames, so both must change together. The line disappears once readoutAge reaches 45.
    if (panel.focusSlot >= 1 && panel.focusSlot <= 6 && panel.readoutAge < 45)
    {
        // One attributed string holds the name and value in different fonts and colours, so the
        // value follows the name without measuring its width. Wrapping is off to keep it on a
        // single line.
        juce::AttributedString line;
        line.setJustification (juce::Justification::centredLeft);
        line.setWordWrap (juce::AttributedString::none);
        line.append (juce::String (focusNames[panel.focusSlot]) + "  ", labelFont, palette::dimText);
        line.append (shortRatioText (panel.slots[static_cast<size_t> (panel.focusSlot)].text), panelFont (9.8f, false),
                     juce::Colours::white);
        tamp::compat::drawAttributedString (g, line, { geo::readoutLine.getX(), 46.0f, 220.0f, 12.0f });
    }

    static const char* const fieldLabels[] = { "LOOKAHEAD", "HOLD", "RANGE", "COLOUR" };
    for (int i = 0; i < 4; ++i)
    {
        const auto x = geo::setupKnob (i).getX();
        // The fields sit in screen order, which needn't match slot order, so the table translates
        // between them. It must stay in step with fieldLabels.
        const auto slotIndex = geo::setupKnobSlots[static_cast<size_t> (i)];
        const auto& slot = panel.slots[static_cast<size_t> (slotIndex)];
        // A press takes priority over the dimmed off state, so a knob at its off value still
        // lights up while held.
        const auto colour = isKnobPressed (panel, slotIndex) ? colours.accent
                            : slot.text == params::offText   ? palette::dimText
                                                             : juce::Colours::white;

        drawAnchoredText (g, fieldLabels[i], x, 66.5f, labelFont, labelColour, juce::Justification::centredLeft);
        drawValueWithUnit (g, slot.text, { x, 72.0f, 104.0f, 18.0f }, 15.0f, colour, juce::Justification::centredLeft);
    }

    g.setColour (juce::Colour (0xff1f1f23));
    g.fillRect (juce::Rectangle<float> (504.0f, 93.7f, 464.0f, 0.6f));

    // label names the row, left and right are the two choices, and enabled affects only the
    // dimming, not which half is selected.
    struct SwitchRow
    {
        const char* label;
        const char* left;
        const char* right;
        bool rightSelected;
        bool enabled;
    };
    // The detector shows PEAK whenever it can't be selected, even if rmsDetect is set. The stored
    // choice is left alone and shows again once selection is possible.
    const SwitchRow switches[] = {
        { "DETECTOR", "PEAK", "RMS", panel.rmsDetect && panel.detectorSelectable, panel.detectorSelectable },
        { "KNEE", "HARD", "SOFT", panel.softKnee, true },
        { "QUALITY", "PERF", "HQ", panel.highQuality, true },
    };

    for (int i = 0; i < 3; ++i)
    {
        const auto& row = switches[i];
        // The switch is drawn smaller than its geometry area, and the label uses the inset left
        // edge so that both line up.
        const auto switchArea = geo::setupSwitch (i).reduced (2.0f, 3.0f);
        const auto x = switchArea.getX();
        // An unavailable row dims its label to 0.8 and its switch to 0.6, so it stays readable but
        // looks inactive.
        drawAnchoredText (g, row.label, x, 101.0f, labelFont,
                          labelColour.withMultipliedAlpha (row.enabled ? 1.0f : 0.8f),
                          juce::Justification::centredLeft);
        drawSegmentSwitch (g, switchArea, row.left, row.right, row.rightSelected, row.enabled ? 1.0f : 0.6f,
                           juce::Colour (0xfff2f2f2));
    }
}

// The panel decides which chips exist and where they go. Each text is right-aligned, so cursorX is
// the chip's right edge and the label extends to the left from it. With no chips nothing is drawn.
void PanelRenderer::drawStatusChips (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours)
{
    const auto font = tamp::statusFont();

    for (const auto& chip : panel.statusChips())
        tamp::drawAnchoredText (g, chip.label, chip.cursorX, 52.0f, font,
                                chip.alert ? colours.altStatus : colours.displayLine,
                                juce::Justification::centredRight);
}
