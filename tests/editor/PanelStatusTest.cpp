/*
 * Checks the pure functions that turn a StatusInputs into status text: the row of chips and the
 * one-line drawer summary. Tests start from a baseline with nothing to report, switch on a few
 * settings and compare the result. The chip tests repeat the layout arithmetic from right to left,
 * so a change of spacing has to be made here as well. The drawer tests check that the line
 * describes the page that is not on show.
 */
#include "editor/PanelStatus.h"

#include <gtest/gtest.h>

using tamp::buildDrawerStatus;
using tamp::buildStatusChips;
using tamp::StatusInputs;

namespace
{
// These four texts count as nothing to report, so a test changes just the fields it is about. A
// depth of "100%" is the resting value, not "Off".
StatusInputs allOff()
{
    StatusInputs in;
    in.scHpfText = "Off";
    in.lookaheadText = "Off";
    in.rangeText = "Off";
    in.duckDepthText = "100%";
    return in;
}

// Built with fromUTF8 because the separator holds a non-ASCII character, which a plain literal
// would not convert reliably.
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace

TEST (PanelStatus, NoChipsWhenEverythingIsOff) { EXPECT_EQ (buildStatusChips (allOff()).count, 0); }

TEST (PanelStatus, ChipsInOrderWithTargetsAndAlert)
{
    auto in = allOff();
    in.rangeText = "-20 dB";
    in.lookaheadText = "5.0 ms";
    in.scHpfText = "120 Hz";
    in.externalKey = true;
    in.keyPresent = false;
    in.duckEnabled = true;

    const auto chips = buildStatusChips (in);
    ASSERT_EQ (chips.count, 5);

    const char* labels[] = { "RANGE", "LOOKAHEAD", "SC HPF", "EXT", "DUCK" };
    const int targets[] = { 0, 0, 1, 1, 2 };
    float cursor = 906.0f;
    for (int i = 0; i < 5; ++i)
    {
        const auto& chip = chips.chips[(size_t) i];
        EXPECT_EQ (chip.label, labels[i]);
        EXPECT_EQ (chip.target, targets[i]) << labels[i];
        // Just EXT alerts, because the external key is selected while no key signal is present.
        EXPECT_EQ (chip.alert, i == 3) << labels[i];

        // Placed at the cursor, then the cursor moves left by the label width and 12.
        const auto w = tamp::statusTextWidth (labels[i]);
        const auto cw = std::max (w + 6.0f, 20.0f);
        EXPECT_FLOAT_EQ (chip.cursorX, cursor) << labels[i];
        // The box is centred on its label. With w = 30 at cursor 906, cw is 36 and x is 906 - 15 -
        // 18 = 873, 3 beyond the label on both sides.
        EXPECT_FLOAT_EQ (chip.bounds.getX(), cursor - w / 2 - cw / 2) << labels[i];
        EXPECT_FLOAT_EQ (chip.bounds.getY(), 45.0f);
        EXPECT_FLOAT_EQ (chip.bounds.getWidth(), cw) << labels[i];
        EXPECT_FLOAT_EQ (chip.bounds.getHeight(), 14.0f);
        cursor -= w + 12.0f;
    }

    in.keyPresent = true;
    EXPECT_FALSE (buildStatusChips (in).chips[3].alert);
}

TEST (PanelStatus, RangeIsRightmostAndDuckSitsToItsLeft)
{
    auto in = allOff();
    in.rangeText = "-12 dB";
    in.duckEnabled = true;

    const auto chips = buildStatusChips (in);
    ASSERT_EQ (chips.count, 2);
    EXPECT_EQ (chips.chips[0].label, "RANGE");
    EXPECT_EQ (chips.chips[1].label, "DUCK");
    EXPECT_LT (chips.chips[1].bounds.getRight(), chips.chips[0].bounds.getX());
    EXPECT_FLOAT_EQ (chips.chips[1].cursorX, 906.0f - tamp::statusTextWidth ("RANGE") - 12.0f);
}

TEST (PanelStatus, ShortChipIsAtLeast20Wide)
{
    auto in = allOff();
    in.externalKey = true;
    const auto chips = buildStatusChips (in);
    ASSERT_EQ (chips.count, 1);
    // The minimum takes over for labels narrower than 14, since 14 + 6 = 20.
    EXPECT_FLOAT_EQ (chips.chips[0].bounds.getWidth(), std::max (tamp::statusTextWidth ("EXT") + 6.0f, 20.0f));
    EXPECT_GE (chips.chips[0].bounds.getWidth(), 20.0f);
}

TEST (PanelStatus, DuckPageSummarisesTheSidechain)
{
    auto in = allOff();
    in.drawerPage = 1;
    EXPECT_EQ (buildDrawerStatus (in).text, "");

    in.externalKey = true;
    in.keyPresent = true;
    auto line = buildDrawerStatus (in);
    EXPECT_EQ (line.text, "EXT");
    EXPECT_FALSE (line.alert);

    in.keyPresent = false;
    in.scHpfText = "120 Hz";
    line = buildDrawerStatus (in);
    EXPECT_EQ (line.text, "EXT NO KEY" + dot + "SC HPF 120 Hz");
    EXPECT_TRUE (line.alert);

    // keyPresent is still false here: a missing key matters only while the external key is
    // selected.
    in.externalKey = false;
    line = buildDrawerStatus (in);
    EXPECT_EQ (line.text, "SC HPF 120 Hz");
    EXPECT_FALSE (line.alert);

    // Ducking belongs to the page shown, so it is not summarised.
    in.duckEnabled = true;
    EXPECT_EQ (buildDrawerStatus (in).text, "SC HPF 120 Hz");
}

TEST (PanelStatus, SidechainPageSummarisesDucking)
{
    auto in = allOff();
    in.drawerPage = 0;
    in.externalKey = true; // belongs to the page shown
    EXPECT_EQ (buildDrawerStatus (in).text, "");

    in.duckEnabled = true;
    in.duckRate = 2;
    in.duckShape = 3;
    in.duckDepthText = "80%";
    EXPECT_EQ (buildDrawerStatus (in).text, "DUCK 1/2" + dot + "HOLD" + dot + "80%");
    EXPECT_FALSE (buildDrawerStatus (in).alert);

    // A rate out of range goes to the nearest end (9 to 1/1, -3 to 1/8), but a shape out of range
    // becomes SMOOTH on either side.
    in.duckRate = 9;
    in.duckShape = 7;
    EXPECT_EQ (buildDrawerStatus (in).text, "DUCK 1/1" + dot + "SMOOTH" + dot + "80%");
    in.duckRate = -3;
    in.duckShape = -1;
    EXPECT_EQ (buildDrawerStatus (in).text, "DUCK 1/8" + dot + "SMOOTH" + dot + "80%");
}
