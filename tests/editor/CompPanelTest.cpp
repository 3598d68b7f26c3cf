/*
 * Drives CompPanel through its setters and hover updates and checks two results: the state left
 * inside the panel and the repaints it asked for. Most tests take a PanelRig, which holds the
 * panel, an access object for its internals, a recorder of whole and partial repaints, and logs of
 * the callbacks. Recorder counts add up until clear(), so a test clears them where a new phase
 * starts. State setters must stay silent towards the callbacks, whereas setDrawer and
 * setSlotFromUser report what they did.
 */
#include "PanelTestSupport.h"

#include <gtest/gtest.h>

using tamp::testing::PanelRig;

namespace
{
// Design rectangles at scale 1, converted by hand: shifted by (+20, -14), grown by 2.
const juce::Rectangle<int> headerScreenArea { 510, 22, 492, 98 }; // (492, 38, 488, 94)
// Worked through: 60 + 20 - 2 = 78 and 308 - 14 - 2 = 292, while width and height each gain 4,
// which gives 304 by 140.
const juce::Rectangle<int> drawerLeftColumnArea { 78, 292, 304, 140 }; // (60, 308, 300, 136)
const juce::Rectangle<int> graphArea { 396, 294, 596, 136 }; // (378, 310, 592, 132)
} // namespace

TEST (PanelState, InitialState)
{
    // Built bare, without the rig, so the values read below are what the constructor left.
    CompPanel panel;
    CompPanelTestAccess a { panel };

    // The position in this table is the slot number. The loop below runs to numSlots, not to the
    // length of the table, so a new slot needs its entry here too. "Off" can lie at either end:
    // slots 7, 9 and 10 rest at 0, slot 11 at 1.
    const std::pair<float, const char*> slots[] = { { 0.7f, "-18.0 dB" }, { 0.5f, "4.0:1" },   { 0.5f, "10.0 ms" },
                                                    { 0.45f, "120 ms" },  { 0.25f, "6.0 dB" }, { 0.333f, "+0.0 dB" },
                                                    { 1.0f, "100%" },     { 0.0f, "Off" },     { 0.5f, "50%" },
                                                    { 0.0f, "Off" },      { 0.0f, "Off" },     { 1.0f, "Off" },
                                                    { 1.0f, "100%" },     { 0.375f, "50%" } };
    for (int i = 0; i < CompPanel::numSlots; ++i)
    {
        EXPECT_FLOAT_EQ (a.slot (i).value, slots[i].first) << "slot " << i;
        EXPECT_EQ (a.slot (i).text, slots[i].second) << "slot " << i;
    }

    // JUCE skips painting what lies behind an opaque component, so the panel has to fill its whole
    // bounds itself.
    EXPECT_TRUE (panel.isOpaque());
    EXPECT_FLOAT_EQ (a.curveRatio(), 4.0f);
    EXPECT_TRUE (a.softKnee());
    EXPECT_FALSE (a.autoMakeup());
    EXPECT_FALSE (a.rmsDetect());
    EXPECT_TRUE (a.active());
    EXPECT_FALSE (a.autoRelease());
    EXPECT_FALSE (a.externalKey());
    EXPECT_FALSE (a.keyPresent());
    EXPECT_TRUE (a.detectorSelectable());
    EXPECT_TRUE (a.highQuality());
    EXPECT_FALSE (a.setupView());
    EXPECT_EQ (a.modeIndex(), 1);
    EXPECT_EQ (a.modeName(), "BUS");
    EXPECT_EQ (a.focusSlot(), -1);
    for (auto* ch : { &a.inLeft(), &a.inRight(), &a.outLeft(), &a.outRight() })
    {
        EXPECT_FLOAT_EQ (ch->value, -100.0f);
        EXPECT_FLOAT_EQ (ch->hold, -100.0f);
        EXPECT_EQ (ch->holdTicks, 0);
    }
    EXPECT_FLOAT_EQ (a.grFast(), 0.0f);
    EXPECT_FLOAT_EQ (a.grMarker(), 0.0f);
    EXPECT_FLOAT_EQ (a.grSmooth(), 0.0f);
    EXPECT_FLOAT_EQ (a.inPeakHeld(), -100.0f);
    EXPECT_FLOAT_EQ (a.outPeakHeld(), -100.0f);
    EXPECT_FALSE (panel.isDrawerOpen());
    EXPECT_EQ (panel.getDrawerPage(), 0);
    EXPECT_FALSE (a.duckEnabled());
    EXPECT_FALSE (a.duckSynced());
    EXPECT_EQ (a.duckRate(), 1);
    EXPECT_EQ (a.duckShape(), 0);
    EXPECT_FLOAT_EQ (a.duckPhase(), 0.0f);
    for (auto v : a.keyColumns())
        ASSERT_FLOAT_EQ (v, -100.0f);
    EXPECT_EQ (a.keyColumnWrite(), 0);
    EXPECT_DOUBLE_EQ (a.keyColumnPhase(), 0.0);
    EXPECT_FLOAT_EQ (a.keyColumnMax(), -100.0f);
    EXPECT_FLOAT_EQ (a.keyPeakHeld(), -100.0f);
    // Has to agree with the "-18.0 dB" text of slot 0.
    EXPECT_FLOAT_EQ (a.effectiveThresholdDb(), -18.0f);
    EXPECT_FALSE (a.keyGraphDirty());
    EXPECT_FALSE (a.keyReadoutDirty());
    EXPECT_FLOAT_EQ (a.keyFade(), 0.0f);
    EXPECT_EQ (a.pressKind(), HitKind::None);
    EXPECT_EQ (a.pressIndex(), -1);
    EXPECT_EQ (a.hoverKind(), HitKind::None);
    // 45 is the age at rest; a user change to a main knob sets it back to 0, as SetSlotFromUser
    // shows.
    EXPECT_EQ (a.readoutAge(), 45);
    EXPECT_EQ (a.resizeSettle(), 0);
}

// Out-of-range values are clamped (1.7 to 1, -0.2 to 0) while the text is stored as given. An
// index outside the slots changes nothing and asks for no repaint.
TEST (PanelState, SetSlotClampsAndRepaintsWhole)
{
    PanelRig rig;
    CompPanelTestAccess& a = rig.access;

    rig.panel.setSlot (3, 1.7f, "5.00 s");
    EXPECT_FLOAT_EQ (a.slot (3).value, 1.0f);
    EXPECT_EQ (a.slot (3).text, "5.00 s");
    rig.panel.setSlot (4, -0.2f, "0.0 dB");
    EXPECT_FLOAT_EQ (a.slot (4).value, 0.0f);
    // The recorder was not cleared first, so this also needs a fresh rig to start with no repaints
    // on record.
    EXPECT_EQ (rig.recorder->wholeRepaints, 2);

    rig.panel.setSlot (14, 0.5f, "x"); // no such slot
    rig.panel.setSlot (-1, 0.5f, "x");
    EXPECT_EQ (rig.recorder->wholeRepaints, 2);

    // Setters never call back.
    EXPECT_TRUE (rig.calls.empty());
}

TEST (PanelState, FlagSetters)
{
    PanelRig rig;
    auto& a = rig.access;
    auto& r = *rig.recorder;

    rig.panel.setCurveShape (10.0f, 0.05f);
    EXPECT_FLOAT_EQ (a.curveRatio(), 10.0f);
    EXPECT_FALSE (a.softKnee()); // 0.05 is not above 0.05
    rig.panel.setCurveShape (10.0f, 0.06f);
    EXPECT_TRUE (a.softKnee());
    // One whole repaint per call. The count runs on through the two setMode calls below, hence 4
    // there.
    EXPECT_EQ (r.wholeRepaints, 2);

    // The third argument is what detectorSelectable takes over: true here, false for FET below.
    // Hit testing then drops the PEAK and RMS switch halves.
    rig.panel.setMode (0, "CLEAN", true);
    EXPECT_EQ (a.modeIndex(), 0);
    EXPECT_EQ (a.modeName(), "CLEAN");
    EXPECT_TRUE (a.detectorSelectable());
    rig.panel.setMode (2, "FET", false);
    EXPECT_FALSE (a.detectorSelectable());
    EXPECT_EQ (r.wholeRepaints, 4);

    // The detector and quality flags only repaint the header screen.
    r.clear();
    rig.panel.setRmsDetect (true);
    EXPECT_TRUE (a.rmsDetect());
    EXPECT_EQ (r.wholeRepaints, 0);
    // Comparing the whole list also proves that no second area was asked for.
    EXPECT_EQ (r.areas, std::vector<juce::Rectangle<int>> { headerScreenArea });

    r.clear();
    rig.panel.setHighQuality (true); // unchanged
    EXPECT_TRUE (r.nothing());
    rig.panel.setHighQuality (false);
    EXPECT_FALSE (a.highQuality());
    EXPECT_EQ (r.areas, std::vector<juce::Rectangle<int>> { headerScreenArea });

    struct FlagCase
    {
        const char* name;
        std::function<void (bool)> set;
        std::function<bool()> get;
        // Must equal the panel's own start value, because the first set call in the loop is
        // expected to be no change.
        bool initial;
    };
    const FlagCase cases[] = {
        { "autoMakeup", [&] (bool on) { rig.panel.setAutoMakeup (on); }, [&] { return a.autoMakeup(); }, false },
        { "active", [&] (bool on) { rig.panel.setActive (on); }, [&] { return a.active(); }, true },
        { "autoRelease", [&] (bool on) { rig.panel.setAutoRelease (on); }, [&] { return a.autoRelease(); }, false },
    };
    for (const auto& c : cases)
    {
        // Clearing for each case makes the single repaint below belong to this flag's flip alone.
        r.clear();
        c.set (c.initial);
        EXPECT_TRUE (r.nothing()) << c.name << ": unchanged value repaints";
        c.set (! c.initial);
        EXPECT_EQ (c.get(), ! c.initial) << c.name;
        EXPECT_EQ (r.wholeRepaints, 1) << c.name;
    }
    EXPECT_TRUE (rig.calls.empty());
}

TEST (PanelState, SidechainStateJumpsTheFadeWhileHidden)
{
    PanelRig rig; // visible but not on screen, so not showing
    auto& a = rig.access;
    // Guards the premise of the test: the fade is expected to land on its end value at once
    // because the panel is not showing.
    ASSERT_FALSE (rig.panel.isShowing());

    rig.recorder->clear();
    rig.panel.setSidechainState (false, false);
    EXPECT_TRUE (rig.recorder->nothing());

    // The external flag alone takes the fade to 1, although no key is present yet.
    rig.panel.setSidechainState (true, false);
    EXPECT_TRUE (a.externalKey());
    EXPECT_FALSE (a.keyPresent());
    EXPECT_FLOAT_EQ (a.keyFade(), 1.0f);
    EXPECT_EQ (rig.recorder->wholeRepaints, 1);

    rig.panel.setSidechainState (true, true);
    EXPECT_TRUE (a.keyPresent());
    EXPECT_EQ (rig.recorder->wholeRepaints, 2);

    // The key is still present, yet the fade drops to 0, so it follows the external flag and not
    // the key.
    rig.panel.setSidechainState (false, true);
    EXPECT_FLOAT_EQ (a.keyFade(), 0.0f);
}

TEST (PanelState, DuckStateRepaintsOnlyOnChange)
{
    PanelRig rig;
    auto& a = rig.access;
    rig.recorder->clear();

    // Repeats the initial state (off, rate 1, shape 0), so nothing may be repainted.
    rig.panel.setDuckState (false, 1, 0);
    EXPECT_TRUE (rig.recorder->nothing());

    // A new shape counts as a change even while ducking is off.
    rig.panel.setDuckState (false, 1, 4);
    EXPECT_EQ (a.duckShape(), 4);
    // Switch and rate change together but cost one repaint, which brings the total to 2.
    rig.panel.setDuckState (true, 3, 4);
    EXPECT_TRUE (a.duckEnabled());
    EXPECT_EQ (a.duckRate(), 3);
    EXPECT_EQ (rig.recorder->wholeRepaints, 2);
}

TEST (PanelState, DrawerStateFromOutside)
{
    PanelRig rig;
    auto& a = rig.access;
    // A default juce::Image is invalid, so a small real one is planted to make the dropping of the
    // cache visible.
    a.backgroundCache() = juce::Image (juce::Image::ARGB, 4, 4, true);
    rig.recorder->clear();

    rig.panel.setDrawerState (false, 0);
    EXPECT_TRUE (rig.recorder->nothing());
    EXPECT_TRUE (a.backgroundCache().isValid());

    // A page change alone keeps the background.
    rig.panel.setDrawerState (false, 1);
    EXPECT_EQ (rig.panel.getDrawerPage(), 1);
    EXPECT_TRUE (a.backgroundCache().isValid());
    EXPECT_EQ (rig.recorder->wholeRepaints, 1);

    // Page 7 clamps to 1, the page already set, so opening is the only change left, and it is what
    // drops the background.
    rig.panel.setDrawerState (true, 7); // page clamped
    EXPECT_TRUE (rig.panel.isDrawerOpen());
    EXPECT_EQ (rig.panel.getDrawerPage(), 1);
    EXPECT_FALSE (a.backgroundCache().isValid());
    EXPECT_EQ (rig.recorder->wholeRepaints, 2);

    rig.panel.setDrawerState (true, -4);
    EXPECT_EQ (rig.panel.getDrawerPage(), 0);

    EXPECT_TRUE (rig.calls.empty()); // never calls back
}

// Unlike setDrawerState, this call reports, and it reports the clamped page rather than the
// requested one.
TEST (PanelState, SetDrawerReportsTheResult)
{
    PanelRig rig;
    auto& a = rig.access;
    a.backgroundCache() = juce::Image (juce::Image::ARGB, 4, 4, true);

    // An exact repeat of the current state is silent, while the request for page 5 below is
    // reported although it clamps to the page already shown.
    rig.panel.setDrawer (false, 0);
    EXPECT_TRUE (rig.calls.empty());

    rig.panel.setDrawer (true, 1);
    EXPECT_FALSE (a.backgroundCache().isValid());
    rig.panel.setDrawer (true, 5); // clamps to the current page: reported, unchanged
    rig.panel.setDrawer (true, 0);
    rig.panel.setDrawer (false, 0);
    EXPECT_EQ (rig.calls,
               (std::vector<std::string> { "drawer open 1", "drawer open 1", "drawer open 0", "drawer closed 0" }));
}

TEST (PanelState, SetSlotFromUser)
{
    PanelRig rig;
    auto& a = rig.access;
    rig.recorder->clear();

    // Touching a knob without moving it still brings up its readout, but there is no callback and
    // no repaint.
    rig.panel.setSlotFromUser (2, 0.5f); // equal to the current value
    EXPECT_EQ (a.focusSlot(), 2);
    EXPECT_EQ (a.readoutAge(), 0);
    EXPECT_TRUE (rig.changes.empty());
    EXPECT_TRUE (rig.recorder->nothing());

    // The callback receives the clamped value, 1.0 for 1.4, so a listener never sees the raw one.
    rig.panel.setSlotFromUser (5, 1.4f);
    EXPECT_FLOAT_EQ (a.slot (5).value, 1.0f);
    ASSERT_EQ (rig.changes.size(), 1u);
    EXPECT_EQ (rig.changes[0].first, 5);
    EXPECT_FLOAT_EQ (rig.changes[0].second, 1.0f);
    EXPECT_EQ (rig.recorder->wholeRepaints, 1);

    // Slots beyond the main knobs leave the readout alone.
    a.readoutAge() = 45;
    // The age was put back to 45 just before, so a wrong restart to 0 would show. The focus has to
    // stay on slot 5 from the step above.
    rig.panel.setSlotFromUser (9, 0.25f);
    EXPECT_EQ (a.focusSlot(), 5);
    EXPECT_EQ (a.readoutAge(), 45);
    EXPECT_FLOAT_EQ (a.slot (9).value, 0.25f);

    // Without a callback the value still changes.
    rig.panel.onSlotChange = nullptr;
    rig.panel.setSlotFromUser (0, 0.1f);
    EXPECT_FLOAT_EQ (a.slot (0).value, 0.1f);
}

TEST (PanelState, HoverTargetsAndTheirRepaints)
{
    // A width of 1072 means scale 1 (1608 / 1.5 = 1072, see ResizedStartsTheSettle); the
    // hand-converted areas hold at that scale only.
    PanelRig rig (1072, true);
    auto& a = rig.access;
    rig.panel.setDrawerState (true, 1);
    rig.recorder->clear();

    // Shape 0 spans x 63 to 121, so this point and the next one, at 110, share a target and the
    // second move must not repaint.
    rig.panel.updateHover ({ 100.0f, 400.0f }); // shape 0
    EXPECT_EQ (a.hoverKind(), HitKind::DuckShape);
    EXPECT_EQ (a.hoverIndex(), 0);
    EXPECT_EQ (rig.recorder->areas, std::vector<juce::Rectangle<int>> { drawerLeftColumnArea });

    rig.recorder->clear();
    rig.panel.updateHover ({ 110.0f, 420.0f }); // same target
    EXPECT_TRUE (rig.recorder->nothing());

    rig.panel.updateHover ({ 600.0f, 370.0f }); // shape -> pad
    EXPECT_EQ (a.hoverKind(), HitKind::DuckPad);
    EXPECT_EQ (a.hoverIndex(), -1);
    // Moving between targets repaints the one left and then the one entered, in this order.
    EXPECT_EQ (rig.recorder->areas, (std::vector<juce::Rectangle<int>> { drawerLeftColumnArea, graphArea }));

    // A knob is not a hover target.
    rig.recorder->clear();
    rig.panel.updateHover ({ 260.0f, 350.0f });
    EXPECT_EQ (a.hoverKind(), HitKind::None);
    // Nothing new lights up, so only the area of the pad just left is repainted.
    EXPECT_EQ (rig.recorder->areas, std::vector<juce::Rectangle<int>> { graphArea });
}

TEST (PanelState, CursorFollowsTheTargetKind)
{
    PanelRig rig (1072, true);
    // The cursor is set by updateHover, so the move has to come before the read.
    const auto cursorAt = [&] (float x, float y)
    {
        rig.panel.updateHover ({ x, y });
        return rig.panel.getMouseCursor();
    };

    EXPECT_EQ (cursorAt (300.0f, 250.0f), juce::MouseCursor::NormalCursor);
    // The threshold knob. Knobs do not count as hover targets, so the cursor has to change here
    // even though the hover kind stays None.
    EXPECT_EQ (cursorAt (390.0f, 144.0f), juce::MouseCursor::UpDownResizeCursor);
    EXPECT_EQ (cursorAt (540.0f, 90.0f), juce::MouseCursor::UpDownResizeCursor); // ratio readout
    EXPECT_EQ (cursorAt (950.0f, 250.0f), juce::MouseCursor::PointingHandCursor);
    EXPECT_EQ (cursorAt (400.0f, 50.0f), juce::MouseCursor::PointingHandCursor);
    EXPECT_EQ (cursorAt (90.0f, 320.0f), juce::MouseCursor::PointingHandCursor); // drawer tab
    EXPECT_EQ (cursorAt (250.0f, 350.0f), juce::MouseCursor::UpDownResizeCursor); // SC HPF
    // The pad and the shapes exist on page 1 only; on page 0 the point (600, 370) hits nothing.
    rig.panel.setDrawerState (true, 1);
    EXPECT_EQ (cursorAt (600.0f, 370.0f), juce::MouseCursor::UpDownLeftRightResizeCursor);
    EXPECT_EQ (cursorAt (100.0f, 400.0f), juce::MouseCursor::PointingHandCursor);
}

TEST (PanelState, ResizedStartsTheSettle)
{
    PanelRig rig;
    // JUCE calls resized() from within setSize, so the counter already stands at 5 on return, with
    // no timer tick needed.
    rig.panel.setSize (1608, 408);
    EXPECT_EQ (rig.access.resizeSettle(), 5);
    EXPECT_FLOAT_EQ (rig.panel.getScale(), 1.5f);
}
