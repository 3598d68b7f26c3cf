/*
 * Pins the colours, tints and alphas that PanelColours::derive returns for a key fade, a mix
 * amount and an active flag. The fade runs from 0 for the internal key to 1 for the external one,
 * and false as the third argument means bypassed. Colours are compared exactly at the ends of the
 * fade and within one step per channel halfway. Each test derives its own values, so the tests
 * share no state and can run in any order.
 */
#include "editor/render/Palette.h"

#include <gtest/gtest.h>

namespace
{
using tamp::PanelColours;

TEST (PanelPalette, InternalKeyAtFullMixUsesTheOrangeAccent)
{
    const auto c = PanelColours::derive (0.0f, 1.0f, true);
    EXPECT_EQ (c.accent, juce::Colour (0xffff9a2e));
    EXPECT_EQ (c.accentLight, juce::Colour (0xffff9a2e));
    EXPECT_EQ (c.displayLine, juce::Colour (0xffff9a2e));
    EXPECT_EQ (c.displayFill, juce::Colour (0xffff9a2e));
    EXPECT_EQ (c.altStatus, juce::Colour (0xff997b5a));
    EXPECT_FLOAT_EQ (c.a, 1.0f);
    EXPECT_FLOAT_EQ (c.a2, 1.0f);
}

TEST (PanelPalette, ExternalKeyAtFullMixUsesTheVioletAccent)
{
    // Unlike the internal key, this end of the fade has two shades: the line takes the lighter
    // accent and the fill the plain one.
    const auto c = PanelColours::derive (1.0f, 1.0f, true);
    EXPECT_EQ (c.accent, juce::Colour (0xffa274ff));
    EXPECT_EQ (c.accentLight, juce::Colour (0xffc8a0ff));
    EXPECT_EQ (c.displayLine, juce::Colour (0xffc8a0ff));
    EXPECT_EQ (c.displayFill, juce::Colour (0xffa274ff));
    EXPECT_EQ (c.altStatus, juce::Colour (0xff8a72c4));
}

TEST (PanelPalette, ZeroMixTurnsTheScreenGraphicsNeutral)
{
    // The fade stays at the external end, so only the mix can account for the line and fill
    // meeting in one grey.
    const auto c = PanelColours::derive (1.0f, 0.0f, true);
    EXPECT_EQ (c.displayLine, juce::Colour (0xffc6c6ca));
    EXPECT_EQ (c.displayFill, juce::Colour (0xffc6c6ca));
    EXPECT_EQ (c.altStatus, juce::Colour (0xff77777a));
    EXPECT_EQ (c.accent, juce::Colour (0xffa274ff)); // the accent itself does not follow the mix
}

TEST (PanelPalette, KeyTintEasesTheFadeWithSmoothstep)
{
    EXPECT_FLOAT_EQ (PanelColours::derive (0.25f, 1.0f, true).keyTint, 0.15625f); // 0.0625 * 2.5
    EXPECT_FLOAT_EQ (PanelColours::derive (0.5f, 1.0f, true).keyTint, 0.5f);
    EXPECT_FLOAT_EQ (PanelColours::derive (0.75f, 1.0f, true).keyTint, 0.84375f);

    // Halfway through the fade the accent lies halfway between orange and violet.
    const auto half = PanelColours::derive (0.5f, 1.0f, true).accent;
    // Smoothstep maps 0.5 to itself, so this is an even blend. Red is (255 + 162) / 2 = 208.5,
    // which integer division cuts to 208; the tolerance of 1 accepts either rounding.
    EXPECT_NEAR (half.getRed(), (0xff + 0xa2) / 2, 1);
    EXPECT_NEAR (half.getGreen(), (0x9a + 0x74) / 2, 1);
    EXPECT_NEAR (half.getBlue(), (0x2e + 0xff) / 2, 1);
}

TEST (PanelPalette, MixTintIsClampedAndBypassDimsTheAlphas)
{
    // Inputs beyond either end of 0 to 1 must land on the nearest limit.
    EXPECT_FLOAT_EQ (PanelColours::derive (0.0f, 1.7f, true).mixTint, 1.0f);
    EXPECT_FLOAT_EQ (PanelColours::derive (0.0f, -0.2f, true).mixTint, 0.0f);

    const auto bypassed = PanelColours::derive (0.0f, 1.0f, false);
    EXPECT_FLOAT_EQ (bypassed.a, 0.35f);
    EXPECT_FLOAT_EQ (bypassed.a2, 0.5f);
    EXPECT_EQ (bypassed.accent, juce::Colour (0xffff9a2e)); // colours are not dimmed themselves
}
} // namespace
