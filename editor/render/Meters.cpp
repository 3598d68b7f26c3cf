/*
 * Draws the needle dial for gain reduction and the IN and OUT level rows below it. Two clamped
 * mappings, dB to angle and dB to x, are shared by the printed scale, the needle and the bars, so
 * the scale matches the needle although the two are drawn separately. The well is painted back to
 * front, with the hub over the needle. While the panel is inactive the dial is held at 0 dB, but
 * the rows still show their levels, dimmed.
 */
#include "editor/render/Meters.h"

#include "editor/CompPanel.h"
#include "editor/JuceCompat.h"
#include "editor/render/Controls.h"
#include "editor/render/Palette.h"
#include "editor/render/PanelFonts.h"
#include "editor/render/PanelPaths.h"
#include "editor/render/PanelRenderer.h"
#include "editor/render/Readouts.h"

#include <algorithm>

namespace tamp
{
// Linear in dB and clamped, so the needle stops at the ends of the scale: 10 dB gives 46 - 46 = 0,
// straight up, and 25 dB gives -46 just like 20 dB.
float gainReductionAngle (float gainReductionDb)
{
    return 46.0f - 92.0f * juce::jlimit (0.0f, 1.0f, gainReductionDb / 20.0f);
}

// Linear over 66 dB: -27 dB is half way, 88 + 78 = 166.
float meterRowX (float db) { return 88.0f + 156.0f * juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 66.0f); }

void drawGainReductionScale (juce::Graphics& g)
{
    constexpr float scaleRadius = 122.0f;

    juce::Path arc;
    for (int i = 0; i <= 40; ++i)
    {
        const auto point =
            dialPoint (gainReductionCentre, scaleRadius, -46.0f + 92.0f * static_cast<float> (i) / 40.0f);
        if (i == 0)
            arc.startNewSubPath (point);
        else
            arc.lineTo (point);
    }
    g.setColour (juce::Colour (0xff4a4a50));
    g.strokePath (arc, juce::PathStrokeType (0.8f));

    const auto labelFont = panelFont (9.0f, false);

    for (const auto value : { 0, 1, 2, 3, 4, 5, 6, 8, 10, 15, 20 })
    {
        const auto major = value == 0 || value == 3 || value == 6 || value == 10 || value == 20;
        const auto angle = gainReductionAngle (static_cast<float> (value));

        g.setColour (major ? juce::Colours::white : juce::Colour (0xff6a6a70));
        g.drawLine ({ dialPoint (gainReductionCentre, scaleRadius, angle),
                      dialPoint (gainReductionCentre, major ? 129.0f : 126.0f, angle) },
                    major ? 1.0f : 0.7f);

        if (major)
        {
            const auto at = dialPoint (gainReductionCentre, 136.0f, angle);
            drawAnchoredText (g, juce::String (value), at.x, at.y, labelFont, palette::dimText,
                              juce::Justification::centred);
        }
    }
}

void drawMeterRow (juce::Graphics& g, const juce::String& label, float y, float leftDb, float leftHoldDb, float rightDb,
                   float rightHoldDb, float peakDb, float alpha)
{
    const auto textColour = palette::dimText.withMultipliedAlpha (alpha);
    drawAnchoredText (g, label, 66.0f, y, panelFont (9.0f, true), textColour, juce::Justification::centredLeft);
    drawAnchoredText (g, formatDb (peakDb), 274.0f, y, panelFont (9.0f, false), textColour,
                      juce::Justification::centredRight);

    const auto drawBar = [&] (float y0, float valueDb, float holdDb)
    {
        // The track ignores alpha; only the fill and the mark dim with the row.
        g.setColour (juce::Colour (0xff232327));
        g.fillRoundedRectangle (88.0f, y0, 156.0f, 2.6f, 1.3f);

        const auto valueWidth = meterRowX (valueDb) - 88.0f;
        // At about -59.6 dB and below the fill would be no more than 1 unit wide and is left out.
        if (valueWidth > 1.0f)
        {
            g.setColour (juce::Colours::white.withMultipliedAlpha (alpha));
            g.fillRoundedRectangle (88.0f, y0, valueWidth, 2.6f, 1.3f);
        }

        if (holdDb > -59.0f)
        {
            // Red from 0 dB up, orange from -6 dB to just under 0, green below that.
            const juce::Colour mark (holdDb >= 0.0f ? 0xffff4a3c : holdDb < -6.0f ? 0xff4fd365 : 0xffff9a2e);
            g.setColour (mark.withMultipliedAlpha (alpha));
            // The mark is 2 units wide and centred on the level. Capping x at 243 keeps it on the
            // track: +6 dB maps to 244, yet the mark runs from 242 to 244.
            g.fillRect (juce::Rectangle<float> (std::min (243.0f, meterRowX (holdDb)) - 1.0f, y0, 2.0f, 2.6f));
        }
    };

    drawBar (y - 3.2f, leftDb, leftHoldDb);
    drawBar (y + 0.6f, rightDb, rightHoldDb);
}
} // namespace tamp

void PanelRenderer::drawMeterWell (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours)
{
    using namespace tamp;
    const auto a = colours.a;

    juce::AttributedString readout;
    readout.setJustification (juce::Justification::centredLeft);
    readout.setWordWrap (juce::AttributedString::none);
    // The number reads grMarker and the needle below grSmooth, so the two need not agree at every
    // instant.
    readout.append (gainReductionText (panel.active ? panel.grMarker : 0.0f), panelFont (15.0f, false, -0.03f),
                    juce::Colours::white.withAlpha (a));
    readout.append (" dB GR", panelFont (9.0f, false), palette::dimText.withMultipliedAlpha (a));
    compat::drawAttributedString (g, readout, { 66.0f, 47.0f, 110.0f, 22.0f });

    juce::Path zone;
    // Covers 10 to 20 dB in 12 steps, the left half of the scale, 4 units inside its arc.
    for (int i = 0; i <= 12; ++i)
    {
        const auto point = dialPoint (gainReductionCentre, 118.0f,
                                      gainReductionAngle (10.0f + 10.0f * static_cast<float> (i) / 12.0f));
        if (i == 0)
            zone.startNewSubPath (point);
        else
            zone.lineTo (point);
    }
    g.setColour (colours.displayLine);
    g.strokePath (zone, juce::PathStrokeType (2.0f));

    const auto needleDb = panel.active ? panel.grSmooth : 0.0f;
    const auto tip = dialPoint (gainReductionCentre, 125.0f, gainReductionAngle (needleDb));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The shadow goes under the needle. Its start is the dial centre (170, 208) moved by the same
    // 1.2 and 1.6 as the tip, but written out: if gainReductionCentre changes, these numbers must
    // follow.
    g.drawLine (171.2f, 209.6f, tip.x + 1.2f, tip.y + 1.6f, 1.6f);
    g.setColour (colours.displayLine.withMultipliedAlpha (panel.active ? 1.0f : 0.5f));
    g.drawLine ({ gainReductionCentre, tip }, 1.3f);

    drawSmallKnob (g, gainReductionCentre, 8.0f, false);
    g.setColour (colours.displayLine);
    g.fillEllipse (gainReductionCentre.x - 1.6f, gainReductionCentre.y - 1.6f, 3.2f, 3.2f);

    g.setColour (juce::Colour (0xff6a6a70).withMultipliedAlpha (a));
    // The 0 dB line: meterRowX (0) is 88 + 156 * 60 / 66 = 229.818, and half the width of 0.8
    // comes off that. It goes before the rows, so the bars lie over it.
    g.fillRect (juce::Rectangle<float> (229.418f, 226.0f, 0.8f, 28.0f));
    drawAnchoredText (g, "0", 229.818f, 221.0f, panelFont (9.0f, false), palette::dimText.withMultipliedAlpha (a),
                      juce::Justification::centred);

    drawMeterRow (g, "IN", 233.0f, panel.inLeft.value, panel.inLeft.hold, panel.inRight.value, panel.inRight.hold,
                  panel.inPeakHeld, a);
    drawMeterRow (g, "OUT", 247.0f, panel.outLeft.value, panel.outLeft.hold, panel.outRight.value, panel.outRight.hold,
                  panel.outPeakHeld, a);
}
