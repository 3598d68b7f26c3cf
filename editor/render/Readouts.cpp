/*
 * Turns numbers into the short texts the panel shows, draws a value beside its unit, and places
 * the printed knob labels. Label positions rest on fixed sample texts and not on live values, so a
 * label stays put while its value changes. The label table is built on first use and is constant
 * from then on.
 */
#include "editor/render/Readouts.h"

#include "editor/JuceCompat.h"
#include "editor/PanelGeometry.h"
#include "editor/render/Palette.h"
#include "editor/render/PanelFonts.h"

namespace tamp
{
juce::String formatDb (float db)
{
    if (db <= -99.0f)
        return "-inf";

    return juce::String (db, 1);
}

juce::String shortRatioText (const juce::String& ratioText) { return ratioText.replace (".0:", ":"); }

juce::String gainReductionText (float gainReductionDb)
{
    // Tested before formatting so that "-0.0" cannot appear: 0.03 gives "0.0", while 2.34 gives
    // "-2.3".
    if (gainReductionDb < 0.05f)
        return "0.0";

    return "-" + juce::String (gainReductionDb, 1);
}

void drawValueWithUnit (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float nominalHeight,
                        juce::Colour colour, juce::Justification justification)
{
    // A text without a space, such as "100%", lands whole in number and leaves unit empty, so all
    // of it is drawn large.
    const auto number = text.upToFirstOccurrenceOf (" ", false, false);
    const auto unit = text.fromFirstOccurrenceOf (" ", false, false);

    juce::AttributedString s;
    s.setJustification (justification);
    s.setWordWrap (juce::AttributedString::none);
    s.append (number, panelFont (nominalHeight, false, -0.03f), colour);

    if (unit.isNotEmpty())
        s.append (" " + unit, panelFont (9.0f, false), palette::dimText);

    compat::drawAttributedString (g, s, area);
}

const std::array<KnobLabel, 5>& knobLabels()
{
    namespace geo = geometry;
    static const std::array<KnobLabel, 5> labels { KnobLabel { "RATIO", 1, geo::ratioReadout.getCentreX(), "4:1" },
                                                   KnobLabel { "ATTACK", 2, geo::attackKnob.centreX, "10.0 ms" },
                                                   KnobLabel { "RELEASE", 3, geo::releaseKnob.centreX, "120 ms" },
                                                   KnobLabel { "MAKEUP", 5, geo::makeupKnob.centreX, "+0.0 dB" },
                                                   KnobLabel { "MIX", 6, geo::mixKnob.centreX, "100%" } };
    return labels;
}

float labelRightEdge (const KnobLabel& label)
{
    // This font must match the one drawStaticLayer prints the labels with. A label 30 wide and a
    // sample 40 wide make a row of 74.5, so the label ends 7.25 left of the centre.
    const auto labelWidth = panelTextWidth (panelFont (10.0f, true, 0.06f), label.text);
    const auto sampleWidth = panelTextWidth (panelFont (10.8f, false), label.sampleText);
    return label.centreX - (labelWidth + 4.5f + sampleWidth) * 0.5f + labelWidth;
}
} // namespace tamp
