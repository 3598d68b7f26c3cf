/*
 * Checks which control a design-space point hits, and how design rectangles turn into component
 * pixels and repaint areas. A HitContext describes what is on screen (view, drawer, page, chips,
 * status text), and expectHits runs a table of points against it, so most tests need no panel.
 * Points sit on or just beside the edges, because the edge rules and the order of overlapping
 * targets are what can break unnoticed. The last test goes through a real panel, whose chips and
 * status line come from its own state.
 */
#include "PanelTestSupport.h"

#include "editor/PanelGeometry.h"

#include <gtest/gtest.h>

using tamp::geometry::HitContext;

namespace
{
struct HitCase
{
    // Goes into the failure message only.
    const char* what;
    // Design coordinates, before any scale or offset is applied.
    float x, y;
    HitKind kind;
    // For a knob this is the slot number in CompPanel, for other kinds the part that was hit, and
    // -1 where the kind has no parts or nothing was hit.
    int index;
};

PanelHit hitAt (const HitContext& context, float x, float y) { return tamp::geometry::hitTest (context, { x, y }); }

void expectHits (const HitContext& context, std::initializer_list<HitCase> cases)
{
    // Uses EXPECT rather than ASSERT, so one wrong edge does not hide the rest of the table.
    for (const auto& c : cases)
    {
        const auto hit = hitAt (context, c.x, c.y);
        EXPECT_EQ (hit.kind, c.kind) << c.what << " at (" << c.x << ", " << c.y << ")";
        EXPECT_EQ (hit.index, c.index) << c.what << " at (" << c.x << ", " << c.y << ")";
    }
}
} // namespace

// Round knobs include their rim: the threshold knob at x 390 with r + 2 = 56 still hits at 446 and
// misses at 446.1. Rectangles include the left and top edges but not the right and bottom ones.
TEST (PanelGeometry, MainPlateTargetsAndEdges)
{
    // A default context means normal view, closed drawer, no chips and no status line.
    const HitContext closed;
    // The mode name owns both of its borders, 342 and 438, so the arrows get what lies strictly
    // outside them. The setup button reaches 3 units beyond its drawn edge and is tested before
    // the header screen it overlaps.
    expectHits (closed, {
                            { "threshold centre", 390.0f, 144.0f, HitKind::Knob, 0 },
                            { "threshold at r + 2", 446.0f, 144.0f, HitKind::Knob, 0 },
                            { "threshold beyond r + 2", 446.1f, 144.0f, HitKind::None, -1 },
                            { "attack just inside r + 2", 656.0f, 184.0f - 25.0f, HitKind::Knob, 2 },
                            { "attack beyond r + 2", 656.0f, 184.0f - 25.2f, HitKind::None, -1 },
                            { "release", 754.0f, 184.0f, HitKind::Knob, 3 },
                            { "makeup at r + 2", 852.0f + 22.0f, 184.0f, HitKind::Knob, 5 },
                            { "mix", 944.0f, 200.0f, HitKind::Knob, 6 },
                            { "mode previous, left edge", 312.0f, 38.0f, HitKind::ModePrevious, -1 },
                            { "mode previous, last", 341.9f, 50.0f, HitKind::ModePrevious, -1 },
                            { "mode name, left", 342.0f, 50.0f, HitKind::ModeName, -1 },
                            { "mode name, right", 438.0f, 50.0f, HitKind::ModeName, -1 },
                            { "mode next", 438.1f, 50.0f, HitKind::ModeNext, -1 },
                            { "mode selector right edge", 468.0f, 50.0f, HitKind::None, -1 },
                            { "mode selector bottom edge", 400.0f, 60.0f, HitKind::None, -1 },
                            { "setup button grown by 3", 912.0f, 40.0f, HitKind::SetupButton, -1 },
                            { "setup button beats the header screen", 940.0f, 63.9f, HitKind::SetupButton, -1 },
                            { "header screen left of grown setup button", 911.9f, 50.0f, HitKind::None, -1 },
                            { "ratio readout", 500.0f, 66.0f, HitKind::Knob, 1 },
                            { "ratio readout right edge", 592.0f, 80.0f, HitKind::None, -1 },
                            { "sidechain button", 348.0f, 238.0f, HitKind::SidechainButton, -1 },
                            { "auto release", 780.9f, 261.9f, HitKind::AutoReleaseButton, -1 },
                            { "auto makeup", 825.0f, 250.0f, HitKind::AutoMakeupButton, -1 },
                            { "bypass", 911.0f, 238.0f, HitKind::BypassButton, -1 },
                            { "bypass right edge", 977.0f, 250.0f, HitKind::None, -1 },
                            { "bypass bottom edge", 950.0f, 262.0f, HitKind::None, -1 },
                            { "plain plate", 300.0f, 250.0f, HitKind::None, -1 },
                        });
}

TEST (PanelGeometry, RatioPresetsRoundToTheNearestTick)
{
    const HitContext closed;
    // Ticks start at 504 and lie 16.8 apart. X 530 gives 26 / 16.8 = 1.55, which rounds to 2. X
    // 599 gives 5.65, which would round to 6 and is held at 5; the left edge at 492 gives -0.71
    // and is held at 0.
    expectHits (closed, {
                            { "left edge", 492.0f, 166.0f, HitKind::RatioPreset, 0 },
                            { "X 505", 505.0f, 180.0f, HitKind::RatioPreset, 0 },
                            { "X 521", 521.0f, 180.0f, HitKind::RatioPreset, 1 },
                            { "X 530", 530.0f, 180.0f, HitKind::RatioPreset, 2 },
                            { "X 599", 599.0f, 180.0f, HitKind::RatioPreset, 5 },
                            { "right edge", 600.0f, 180.0f, HitKind::None, -1 },
                            { "bottom edge", 550.0f, 202.0f, HitKind::None, -1 },
                        });

    // Called directly, the function clamps at both ends, however far outside the strip the point
    // lies; the strip's own bounds are the business of hitTest.
    EXPECT_EQ (tamp::geometry::ratioPresetAt (400.0f), 0);
    EXPECT_EQ (tamp::geometry::ratioPresetAt (700.0f), 5);
    // 8.5 is just over half of 16.8, so the point 2.506 ticks along belongs to tick 3, not 2.
    EXPECT_EQ (tamp::geometry::ratioPresetAt (504.0f + 16.8f * 2.0f + 8.5f), 3);
}

TEST (PanelGeometry, SetupViewReplacesTheRatioReadout)
{
    HitContext setup;
    setup.setupView = true;
    // The same screen area holds other controls in this view. Knob indices are slot numbers, so
    // they do not run in order from left to right: 9, 10, 11, then 8. The switches are pairs whose
    // halves meet at 539, 655 and 771, and the meeting point itself belongs to the right half.
    expectHits (setup, {
                           { "lookahead knob", 504.0f, 61.0f, HitKind::Knob, 9 },
                           { "hold knob", 620.0f, 70.0f, HitKind::Knob, 10 },
                           { "range knob", 736.0f, 90.9f, HitKind::Knob, 11 },
                           { "colour knob", 955.9f, 70.0f, HitKind::Knob, 8 },
                           { "setup knob bottom edge", 520.0f, 91.0f, HitKind::None, -1 },
                           { "ratio readout is gone", 510.0f, 100.0f, HitKind::None, -1 },
                           { "PEAK", 502.0f, 104.0f, HitKind::SetupSwitch, 0 },
                           { "RMS", 539.0f, 110.0f, HitKind::SetupSwitch, 1 },
                           { "HARD", 654.9f, 110.0f, HitKind::SetupSwitch, 2 },
                           { "SOFT", 655.0f, 110.0f, HitKind::SetupSwitch, 3 },
                           { "PERF", 734.0f, 125.9f, HitKind::SetupSwitch, 4 },
                           { "HQ", 771.0f, 110.0f, HitKind::SetupSwitch, 5 },
                           { "QUALITY right edge", 808.0f, 110.0f, HitKind::None, -1 },
                       });

    // The context is reused, so the setup view is still on and only the detector pair goes dead.
    // The knee pair keeps its indices 2 and 3 instead of moving up.
    setup.detectorSelectable = false;
    expectHits (setup, {
                           { "PEAK outside CLEAN", 510.0f, 110.0f, HitKind::None, -1 },
                           { "RMS outside CLEAN", 560.0f, 110.0f, HitKind::None, -1 },
                           { "KNEE still reacts", 680.0f, 110.0f, HitKind::SetupSwitch, 3 },
                       });

    // Needs a fresh context, since the one above still has the setup view switched on.
    HitContext normal;
    expectHits (normal, { { "switches hidden in normal view", 680.0f, 110.0f, HitKind::None, -1 } });
}

TEST (PanelGeometry, StatusChipsComeFirstInTheHeaderScreen)
{
    HitContext setup;
    setup.setupView = true;
    // Only the first chipCount entries of the chip arrays are filled, so bounds and target for
    // entry 0 are set along with it.
    setup.chipCount = 1;
    setup.chipBounds[0] = { 500.0f, 60.0f, 40.0f, 14.0f }; // over the lookahead knob
    // The hit returns this target, not the position in the array: the only chip is entry 0, yet
    // index 2 is expected.
    setup.chipTargets[0] = 2;
    // The chip ends at y = 60 + 14 = 74, which is already outside it, so the knob underneath gets
    // the second point.
    expectHits (setup, {
                           { "chip", 500.0f, 60.0f, HitKind::StatusChip, 2 },
                           { "knob below the chip", 520.0f, 74.0f, HitKind::Knob, 9 },
                       });
}

TEST (PanelGeometry, DrawerOnlyWhenOpen)
{
    HitContext closed;
    // The point lies on tab 0, which must not react while the drawer is shut.
    EXPECT_EQ (hitAt (closed, 70.0f, 320.0f).kind, HitKind::None);

    HitContext open;
    open.drawerOpen = true;
    // Both tabs are grown by 3 and so overlap. The first one is tested first and keeps everything
    // left of its grown edge at 136; swapping the order would hand 135.5 to tab 1.
    expectHits (open, {
                          { "tab 0 grown by 3", 63.0f, 311.0f, HitKind::DrawerTab, 0 },
                          { "overlap of the grown tabs goes to the first", 135.5f, 320.0f, HitKind::DrawerTab, 0 },
                          { "tab 1", 136.0f, 320.0f, HitKind::DrawerTab, 1 },
                          { "tab 1 grown right edge", 187.0f, 320.0f, HitKind::None, -1 },
                          { "outside the drawer well", 40.0f, 360.0f, HitKind::None, -1 },
                          { "drawer well bottom edge", 600.0f, 452.0f, HitKind::None, -1 },
                          { "no status line without text", 320.0f, 320.0f, HitKind::None, -1 },
                      });

    // The status rectangle is 8 wider than its text: 306 + 40 + 8 = 354 is the first x outside. A
    // width of 0, as in the table above, means there is no status line at all.
    open.drawerStatusWidth = 40.0f; // rectangle (306, 315, 48, 16)
    expectHits (open, {
                          { "status line left", 306.0f, 315.0f, HitKind::DrawerStatus, -1 },
                          { "status line right edge", 354.0f, 320.0f, HitKind::None, -1 },
                          { "left of the status line", 305.9f, 320.0f, HitKind::None, -1 },
                      });
}

TEST (PanelGeometry, SidechainPage)
{
    HitContext open;
    open.drawerOpen = true;
    open.drawerPage = 0;
    // The key source is grown by the same amount on both sides, 64 to 138, so its halves still
    // meet in the middle at 101, and that point belongs to the external half.
    expectHits (open, {
                          { "key source grown left and up", 64.0f, 351.0f, HitKind::KeySource, 0 },
                          { "internal half", 100.9f, 360.0f, HitKind::KeySource, 0 },
                          { "external half", 101.0f, 360.0f, HitKind::KeySource, 1 },
                          { "key source grown right and down", 137.9f, 372.9f, HitKind::KeySource, 1 },
                          { "key source grown right edge", 138.0f, 360.0f, HitKind::None, -1 },
                          { "SC HPF knob", 236.0f, 340.0f, HitKind::Knob, 7 },
                          { "SC HPF right edge", 314.0f, 350.0f, HitKind::None, -1 },
                          { "no duck pad on page 0", 600.0f, 370.0f, HitKind::None, -1 },
                      });
}

TEST (PanelGeometry, DuckPage)
{
    HitContext open;
    open.drawerOpen = true;
    open.drawerPage = 1;
    // The rate selector is grown up and down but not sideways: five cells of 26 run from 66 to
    // 196, so x 140 gives 74 / 26 = 2.8, cell 2. Shapes are 58 wide from 63, so 121 starts shape
    // 1. The point (310, 365) would hit SC HPF on page 0 and must hit the length knob here.
    expectHits (open, {
                          { "rate OFF grown up", 66.0f, 351.0f, HitKind::DuckRate, 0 },
                          { "rate 1/8", 92.0f, 360.0f, HitKind::DuckRate, 1 },
                          { "rate 1/4", 118.0f, 360.0f, HitKind::DuckRate, 2 },
                          { "rate 1/1 last", 195.9f, 372.9f, HitKind::DuckRate, 4 },
                          { "rate left of the selector", 65.9f, 360.0f, HitKind::None, -1 },
                          { "rate below the grown selector", 100.0f, 373.0f, HitKind::None, -1 },
                          { "depth knob", 236.0f, 340.0f, HitKind::Knob, 12 },
                          { "between depth and length", 290.0f, 350.0f, HitKind::None, -1 },
                          { "length knob", 294.0f, 340.0f, HitKind::Knob, 13 },
                          { "shape 0", 63.0f, 394.0f, HitKind::DuckShape, 0 },
                          { "shape 1", 121.0f, 400.0f, HitKind::DuckShape, 1 },
                          { "shape 4 last", 352.9f, 437.9f, HitKind::DuckShape, 4 },
                          { "shape right edge", 353.0f, 420.0f, HitKind::None, -1 },
                          { "pad top left", 380.0f, 312.0f, HitKind::DuckPad, -1 },
                          { "pad last", 967.9f, 439.9f, HitKind::DuckPad, -1 },
                          { "pad right edge", 968.0f, 400.0f, HitKind::None, -1 },
                          { "no key source on page 1", 140.0f, 351.5f, HitKind::DuckRate, 2 },
                          { "no SC HPF on page 1", 310.0f, 365.0f, HitKind::Knob, 13 },
                      });
}

TEST (PanelGeometry, DesignAndComponentCoordinates)
{
    using tamp::geometry::toComponent;
    using tamp::geometry::toDesign;

    // The offset is applied before the scale: (390 + 20) x 2 = 820 and (144 - 14) x 2 = 260 on the
    // next line.
    EXPECT_EQ (toComponent ({ 0.0f, 14.0f }, 1.0f), juce::Point<float> (20.0f, 0.0f));
    EXPECT_EQ (toComponent ({ 390.0f, 144.0f }, 2.0f), juce::Point<float> (820.0f, 260.0f));
    EXPECT_EQ (toDesign ({ 820.0f, 260.0f }, 2.0f), juce::Point<float> (390.0f, 144.0f));
    // The component origin maps to the same design point at every scale, since 0 divided by the
    // scale is 0 and only the offset remains.
    EXPECT_EQ (toDesign ({ 0.0f, 0.0f }, 0.75f), juce::Point<float> (-20.0f, 14.0f));
}

// Scaling comes first, then rounding outwards to whole pixels, then the growth, which stays at 2
// pixels whatever the scale. In the last case y 19.5 to 34.5 becomes 19 to 35, so no partly
// covered pixel row is left out.
TEST (PanelGeometry, RepaintAreaIsTheGrownIntegerContainer)
{
    using tamp::geometry::repaintAreaFor;

    // Meter well (52, 38, 236, 224) at scale 1: (72, 24, 236, 224), grown by 2.
    EXPECT_EQ (repaintAreaFor ({ 52.0f, 38.0f, 236.0f, 224.0f }, 1.0f), juce::Rectangle<int> (70, 22, 240, 228));
    // At scale 1.5: (108, 36, 354, 336), grown by 2.
    EXPECT_EQ (repaintAreaFor ({ 52.0f, 38.0f, 236.0f, 224.0f }, 1.5f), juce::Rectangle<int> (106, 34, 358, 340));
    // Readout line (504, 40, 240, 20) at scale 0.75: x 393..573, y 19.5..34.5 -> (393, 19, 180, 16), grown by 2.
    EXPECT_EQ (repaintAreaFor ({ 504.0f, 40.0f, 240.0f, 20.0f }, 0.75f), juce::Rectangle<int> (391, 17, 184, 20));
}

TEST (PanelGeometry, DerivedAreas)
{
    // The duck pad grown by 2 on each side: 380 - 2 = 378 and 588 + 4 = 592. The graph area in the
    // PanelState tests is converted by hand from this rectangle, so a change here has to be made
    // there too.
    EXPECT_EQ (tamp::geometry::graphRepaintArea, juce::Rectangle<float> (378.0f, 310.0f, 592.0f, 132.0f));
    EXPECT_EQ (tamp::geometry::duckPadArea, juce::Rectangle<float> (380.0f, 312.0f, 588.0f, 128.0f));
}

TEST (PanelGeometry, PanelHitTestUsesLiveChipsAndStatusLine)
{
    tamp::testing::PanelRig rig (1072, true);
    auto& panel = rig.panel;

    // No chip yet: the spot at the layout start is plain screen.
    EXPECT_EQ (panel.hitTest ({ 900.0f, 52.0f }).kind, HitKind::None);

    // The range slot rests at 1.0 with the text "Off"; moving it away from there is what brings up
    // a chip.
    panel.setSlot (CompPanel::rangeSlot, 0.5f, "-20 dB");
    const auto chips = panel.statusChips();
    // Stops the test here if there is no chip, because the next line reads the first entry.
    ASSERT_EQ (chips.count, 1);
    // The point is taken from the live layout, so the check does not depend on where the chip ends
    // up.
    const auto centre = chips.chips[0].bounds.getCentre();
    EXPECT_EQ (panel.hitTest (centre), (PanelHit { HitKind::StatusChip, 0 }));

    // Drawer page 0 summarises the duck page once ducking is on.
    EXPECT_EQ (panel.hitTest ({ 340.0f, 320.0f }).kind, HitKind::None);
    panel.setDuckState (true, 1, 0);
    // A hit at 340 and a miss at 354 hold only while the summary text is more than 26 and at most
    // 40 wide, given the start at 306 and the 8 added to the width.
    EXPECT_EQ (panel.hitTest ({ 340.0f, 320.0f }).kind, HitKind::DrawerStatus);
    EXPECT_EQ (panel.hitTest ({ 354.0f, 320.0f }).kind, HitKind::None);
}
