/*
 * Checks the panel's text readouts: first the strings made from levels, ratios and gain reduction,
 * then where text lands. The layout tests measure with the same panel fonts the drawing code is
 * expected to use, so a change of font size or spacing there has to be repeated here.
 */
#include "editor/render/Readouts.h"

#include "editor/render/PanelFonts.h"

#include <gtest/gtest.h>

namespace
{
// The floor includes -99 itself. Values above zero get no plus sign.
TEST (PanelReadouts, DecibelTextHasOneDecimalAndMinusInfinityAtTheFloor)
{
    EXPECT_EQ (tamp::formatDb (-100.0f), "-inf");
    EXPECT_EQ (tamp::formatDb (-99.0f), "-inf");
    EXPECT_EQ (tamp::formatDb (-98.9f), "-98.9");
    EXPECT_EQ (tamp::formatDb (-3.24f), "-3.2");
    EXPECT_EQ (tamp::formatDb (0.0f), "0.0");
    EXPECT_EQ (tamp::formatDb (2.0f), "2.0");
}

// Only a ".0" before the colon goes; the zeros of 20 and 100 must stay.
TEST (PanelReadouts, WholeRatiosLoseTheirDecimal)
{
    EXPECT_EQ (tamp::shortRatioText ("4.0:1"), "4:1");
    EXPECT_EQ (tamp::shortRatioText ("20.0:1"), "20:1");
    EXPECT_EQ (tamp::shortRatioText ("100.0:1"), "100:1");
    EXPECT_EQ (tamp::shortRatioText ("2.5:1"), "2.5:1");
}

// The input is a positive amount of reduction and the text adds the minus. 0.04 would round to
// "-0.0", so amounts that small read as plain zero.
TEST (PanelReadouts, GainReductionTextReadsZeroBelowAHalfTenth)
{
    EXPECT_EQ (tamp::gainReductionText (0.0f), "0.0");
    EXPECT_EQ (tamp::gainReductionText (0.04f), "0.0");
    EXPECT_EQ (tamp::gainReductionText (3.24f), "-3.2");
    EXPECT_EQ (tamp::gainReductionText (25.0f), "-25.0");
}

TEST (PanelReadouts, ValueAndUnitShareOneBaseline)
{
    // "+0.0" large and " dB" small: the bottoms of "0" and "d" must line up (no glyph descends).
    constexpr float scale = 4.0f;
    // 400 by 120 pixels at scale 4 is 100 by 30 design units, enough for the text box that ends at
    // x 95.
    juce::Image image (juce::Image::RGB, 400, 120, true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        tamp::drawValueWithUnit (g, "+0.0 dB", { 5.0f, 0.0f, 90.0f, 30.0f }, 16.0f, juce::Colours::white,
                                 juce::Justification::centredLeft);
    }

    // The right end of the number splits the image into number and unit columns. It is right only
    // while this font matches the one the number is drawn in.
    const auto numberRight = 5.0f + tamp::panelTextWidth (tamp::panelFont (16.0f, false, -0.03f), "+0.0");
    const auto lowestLitRow = [&image] (int fromX, int toX)
    {
        // Stays -1 if no pixel is lit, which the assertions below reject.
        int lowest = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = fromX; x < toX; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.3f)
                    lowest = y;
        return lowest;
    };

    const auto numberBottom = lowestLitRow (0, static_cast<int> (numberRight * scale));
    // Starts 2 units (8 pixels) past the number so that its last edge is not taken for the unit.
    const auto unitBottom = lowestLitRow (static_cast<int> ((numberRight + 2.0f) * scale), image.getWidth());
    ASSERT_GT (numberBottom, 0);
    ASSERT_GT (unitBottom, 0);
    // Two pixels at scale 4 are half a design unit, which leaves room for antialiasing.
    EXPECT_NEAR (unitBottom, numberBottom, 2);
}

TEST (PanelReadouts, LabelAndSampleValueAreCentredOnTheLabelCentre)
{
    for (const auto& label : tamp::knobLabels())
    {
        const auto labelWidth = tamp::panelTextWidth (tamp::panelFont (10.0f, true, 0.06f), label.text);
        const auto sampleWidth = tamp::panelTextWidth (tamp::panelFont (10.8f, false), label.sampleText);
        ASSERT_GT (labelWidth, 0.0f);

        // Label, gap of 4.5 and sample form one block around centreX. With widths 30 and 20 the
        // block is 54.5 wide: it starts at centreX - 27.25, the label ends at centreX + 2.75 and
        // the sample at centreX + 27.25.
        const auto left = tamp::labelRightEdge (label) - labelWidth;
        const auto right = tamp::labelRightEdge (label) + 4.5f + sampleWidth;
        EXPECT_NEAR ((left + right) * 0.5f, label.centreX, 1.0e-3f) << label.text;
    }
}
} // namespace
