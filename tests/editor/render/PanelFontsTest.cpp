/*
 * Checks how the panel picks its typeface, scales nominal font sizes and places text boxes around
 * an anchor point. The typeface choice is tested on fixed name lists, so those results do not
 * depend on the fonts installed on the machine.
 */
#include "editor/render/PanelFonts.h"

#include <gtest/gtest.h>

namespace
{
TEST (PanelFonts, TypefacePrefersArialThenLiberationSansThenTheDefault)
{
    // Arial comes last in the list and still wins, so the rank of the name decides, not its
    // position.
    EXPECT_EQ (tamp::choosePanelTypeface ({ "DejaVu Sans", "Liberation Sans", "Arial" }), "Arial");
    EXPECT_EQ (tamp::choosePanelTypeface ({ "DejaVu Sans", "Liberation Sans" }), "Liberation Sans");
    EXPECT_EQ (tamp::choosePanelTypeface ({ "DejaVu Sans" }), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (tamp::choosePanelTypeface ({}), juce::Font::getDefaultSansSerifFontName());
}

TEST (PanelFonts, FontHeightIsTheNominalSizeTimesPoint935)
{
    struct Case
    {
        float nominal;
        float height;
    };
    // For example, 9 * 0.935 = 8.415.
    for (const auto& c :
         { Case { 9.0f, 8.415f }, Case { 11.7f, 10.9395f }, Case { 19.0f, 17.765f }, Case { 24.0f, 22.44f } })
        EXPECT_NEAR (tamp::panelFont (c.nominal, false).getHeight(), c.height, 1.0e-4f) << c.nominal;

    const auto bold = tamp::panelFont (9.0f, true, 0.03f);
    EXPECT_TRUE (bold.isBold());
    EXPECT_FLOAT_EQ (bold.getExtraKerningFactor(), 0.03f);
    EXPECT_FALSE (tamp::panelFont (9.0f, false).isBold());
    // Compared with the chosen name rather than a literal, since that name can differ between
    // machines.
    EXPECT_EQ (bold.getTypefaceName(), tamp::panelTypefaceName());
}

TEST (PanelFonts, AnchoredBoxIs300By24AroundTheAnchor)
{
    // The box is centred vertically, so its top is 50 - 12 = 38. The justification moves only x:
    // 100 for left, 100 - 300 = -200 for right and 100 - 150 = -50 for centred.
    EXPECT_EQ (tamp::anchoredTextBox (100.0f, 50.0f, juce::Justification::centredLeft),
               juce::Rectangle<float> (100.0f, 38.0f, 300.0f, 24.0f));
    EXPECT_EQ (tamp::anchoredTextBox (100.0f, 50.0f, juce::Justification::centredRight),
               juce::Rectangle<float> (-200.0f, 38.0f, 300.0f, 24.0f));
    EXPECT_EQ (tamp::anchoredTextBox (100.0f, 50.0f, juce::Justification::centred),
               juce::Rectangle<float> (-50.0f, 38.0f, 300.0f, 24.0f));
}
} // namespace
