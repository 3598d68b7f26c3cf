/*
 * Sends made-up mouse and wheel events to a CompPanel and checks what comes out: the callback
 * names logged in rig.calls, the value changes in rig.changes and the internal state read through
 * rig.access. Positions are given in design units, while drag offsets are in pixels and count from
 * the press point. A gesture runs in the order press, drag, release, and the press point is handed
 * to the later events again, because the panel answers to the target that was pressed. Each test
 * builds its own rig, so nothing carries over between them.
 */
#include "PanelTestSupport.h"

#include <gtest/gtest.h>

using tamp::testing::PanelRig;
using Calls = std::vector<std::string>;

namespace
{
// Centres of the knobs for slot 0 and slot 2, in design units. A layout change that moves the
// knobs has to be followed here.
const juce::Point<float> thresholdCentre { 390.0f, 144.0f };
const juce::Point<float> attackCentre { 656.0f, 184.0f };
// Lies on the duck pad, which is there to hit once the drawer is open on page 1.
const juce::Point<float> padPoint { 600.0f, 370.0f };

const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto leftShift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

/** Drags from a design point by a pixel offset in equal steps of at most 5 px. */
void dragTo (PanelRig& rig, juce::Point<float> down, juce::Point<float> from, juce::Point<float> to,
             juce::ModifierKeys mods = left)
{
    // Both offsets are relative to the press point, so a drag can be continued by passing the
    // previous end as the new start.
    const auto distance = from.getDistanceFrom (to);
    // 95 px gives 19 steps of 5 px and 74 px gives 15 steps of about 4.9 px. The lower limit of 1
    // still sends one event when both offsets are equal and avoids a division by zero.
    const int steps = std::max (1, (int) std::ceil (distance / 5.0f));
    // Starts at 1 because the panel has already seen the start offset. The last step has the
    // fraction 1 and so lands on the target.
    for (int i = 1; i <= steps; ++i)
        rig.panel.mouseDrag (rig.dragEvent (down, from + (to - from) * ((float) i / (float) steps), mods));
}
} // namespace

TEST (PanelInteraction, ThresholdSpansItsRangeIn190Pixels)
{
    PanelRig rig;
    auto& a = rig.access;
    // Starting from the bottom of the range turns the value into a direct measure of the distance:
    // 95 / 190 = 0.5, then 190 / 190 = 1.
    rig.panel.setSlot (0, 0.0f, "-60.0 dB");

    rig.press (thresholdCentre);
    EXPECT_EQ (rig.calls, Calls { "begin 0" });
    dragTo (rig, thresholdCentre, {}, { 0.0f, -95.0f });
    EXPECT_NEAR (a.slot (0).value, 0.5f, 1e-5);
    dragTo (rig, thresholdCentre, { 0.0f, -95.0f }, { 0.0f, -190.0f });
    EXPECT_NEAR (a.slot (0).value, 1.0f, 1e-5);
    EXPECT_NEAR (rig.changes.back().second, 1.0f, 1e-5);

    // Further up it stays at the end.
    dragTo (rig, thresholdCentre, { 0.0f, -190.0f }, { 0.0f, -250.0f });
    EXPECT_FLOAT_EQ (a.slot (0).value, 1.0f);

    // The gesture must end wherever the button comes up, otherwise the listener would be left with
    // an open "begin 0".
    rig.release ({ 390.0f, -50.0f }, thresholdCentre); // far outside the knob
    EXPECT_EQ (rig.calls.back(), "end 0");
    EXPECT_EQ (a.pressKind(), HitKind::None);
}

TEST (PanelInteraction, ShiftMakesTheDragFiveTimesFiner)
{
    PanelRig rig;
    auto& a = rig.access;
    rig.panel.setSlot (0, 0.0f, "-60.0 dB");

    rig.press (thresholdCentre, leftShift);
    // Shift scales movement by 0.2, so 475 px counts as 95 px, which is half of the 190 px span.
    // The full range therefore takes 950 px.
    dragTo (rig, thresholdCentre, {}, { 0.0f, -475.0f }, leftShift);
    EXPECT_NEAR (a.slot (0).value, 0.5f, 1e-4);
    dragTo (rig, thresholdCentre, { 0.0f, -475.0f }, { 0.0f, -950.0f }, leftShift);
    EXPECT_NEAR (a.slot (0).value, 1.0f, 1e-4);
}

TEST (PanelInteraction, ShiftChangesMidDragWithoutAJump)
{
    PanelRig rig;
    auto& a = rig.access;
    rig.panel.setSlot (2, 0.0f, "10 µs");

    rig.press (attackCentre);
    // The attack knob has a shorter span than the threshold knob: 75 / 150 = 0.5.
    dragTo (rig, attackCentre, {}, { 0.0f, -75.0f }); // 150 px span
    EXPECT_NEAR (a.slot (2).value, 0.5f, 1e-5);

    // Pressing Shift: the next small step applies only its own movement, finely.
    rig.panel.mouseDrag (rig.dragEvent (attackCentre, { 0.0f, -76.0f }, leftShift));
    // One fine pixel adds 0.2 / 150, about 0.0013. Applying the fine rate to the whole 76 px
    // instead would drop the value to about 0.1.
    EXPECT_NEAR (a.slot (2).value, 0.5f + 0.2f / 150.0f, 1e-5);
    dragTo (rig, attackCentre, { 0.0f, -76.0f }, { 0.0f, -150.0f }, leftShift);
    // 75 fine pixels in total since Shift went down: 75 * 0.2 / 150 = 0.1 on top of 0.5.
    EXPECT_NEAR (a.slot (2).value, 0.6f, 1e-5);

    // Releasing Shift goes back to the full rate from where the value is.
    rig.panel.mouseDrag (rig.dragEvent (attackCentre, { 0.0f, -165.0f }, left));
    // 15 px at the full rate adds 15 / 150 = 0.1.
    EXPECT_NEAR (a.slot (2).value, 0.7f, 1e-5);

    // Right is positive, down is negative.
    rig.panel.mouseDrag (rig.dragEvent (attackCentre, { 30.0f, -165.0f }, left));
    // Horizontal and vertical movement share one span, so 30 px to the right adds 30 / 150 = 0.2,
    // and the 30 px down that follows takes the same amount away.
    EXPECT_NEAR (a.slot (2).value, 0.9f, 1e-5);
    rig.panel.mouseDrag (rig.dragEvent (attackCentre, { 30.0f, -135.0f }, left));
    EXPECT_NEAR (a.slot (2).value, 0.7f, 1e-5);
}

TEST (PanelInteraction, DragSpanScalesWithThePanel)
{
    // Twice the design width of 1072, hence the scale of 2.
    PanelRig rig (2144);
    // Stops the test here if the scale differs, since the expected value below depends on it.
    ASSERT_FLOAT_EQ (rig.scale(), 2.0f);
    auto& a = rig.access;
    rig.panel.setSlot (0, 0.0f, "-60.0 dB");

    rig.press (thresholdCentre);
    // The span grows to 190 * 2 = 380 px, so the same 190 px now covers half the range.
    dragTo (rig, thresholdCentre, {}, { 0.0f, -190.0f });
    EXPECT_NEAR (a.slot (0).value, 0.5f, 1e-5);
}

TEST (PanelInteraction, DiagonalUpLeftLeavesTheKnob)
{
    PanelRig rig;
    rig.press (attackCentre);
    // Left counts negative and up counts positive, so each step adds -d + d = 0. The pointer
    // travels well past the start distance, yet no change may be sent.
    dragTo (rig, attackCentre, {}, { -40.0f, -40.0f });
    EXPECT_FLOAT_EQ (rig.access.slot (2).value, 0.5f);
    EXPECT_TRUE (rig.changes.empty());
}

TEST (PanelInteraction, PressWithoutMovementSendsOnlyTheGesture)
{
    PanelRig rig;
    auto& a = rig.access;

    rig.press (attackCentre);
    EXPECT_EQ (a.focusSlot(), 2);
    EXPECT_EQ (a.readoutAge(), 0);
    // 2 px is still within the tolerance for an unsteady hand, so the press stays a click and the
    // value is left alone.
    rig.panel.mouseDrag (rig.dragEvent (attackCentre, { 0.0f, -2.0f }));
    EXPECT_FALSE (a.dragStarted());
    rig.release (attackCentre + juce::Point<float> (0.0f, -2.0f), attackCentre);

    // Begin and end are sent even though nothing changed, so the listener sees a balanced pair.
    EXPECT_EQ (rig.calls, (Calls { "begin 2", "end 2" }));
    EXPECT_FLOAT_EQ (a.slot (2).value, 0.5f);

    // Once past 2 pixels the whole distance counts.
    rig.calls.clear();
    rig.press (attackCentre);
    rig.panel.mouseDrag (rig.dragEvent (attackCentre, { 0.0f, -3.0f }));
    EXPECT_TRUE (a.dragStarted());
    // The tolerance is not subtracted: the result is 3 / 150 and not 1 / 150.
    EXPECT_NEAR (a.slot (2).value, 0.5f + 3.0f / 150.0f, 1e-6);
}

TEST (PanelInteraction, SetupKnobsDoNotTouchTheReadout)
{
    PanelRig rig;
    auto& a = rig.access;
    a.setupView() = true;

    // Slot 9 can be hit here because the setup view was switched on above.
    rig.press ({ 560.0f, 75.0f }); // lookahead
    EXPECT_EQ (rig.calls, Calls { "begin 9" });
    EXPECT_EQ (a.focusSlot(), -1);
    // 45 is the age of an expired readout, and -1 above means that no slot has the focus. A main
    // knob would have set its own slot and age 0.
    EXPECT_EQ (a.readoutAge(), 45);
    dragTo (rig, { 560.0f, 75.0f }, {}, { 0.0f, -30.0f });
    // The setup knob uses the 150 px span too: 30 / 150 = 0.2 from a start at 0.
    EXPECT_NEAR (a.slot (9).value, 0.2f, 1e-5);
}

TEST (PanelInteraction, RatioPresetSweep)
{
    PanelRig rig;
    auto& a = rig.access;

    // The press lands on the ratio strip, which takes the focus for slot 1 as a knob would.
    const juce::Point<float> down { 530.0f, 180.0f };
    rig.press (down);
    EXPECT_EQ (a.focusSlot(), 1);
    EXPECT_EQ (a.readoutAge(), 0);

    // Sweeping right along X only; the pointer may leave the strip.
    for (float x = 531.0f; x <= 600.0f; x += 1.0f)
        rig.panel.mouseDrag (rig.dragEvent (down, { x - down.x, x > 570.0f ? 60.0f : 0.0f }));
    rig.release ({ 600.0f, 240.0f }, down);

    // The 70 drag events yield four calls, because a preset is sent when the sweep reaches it and
    // not again for further movement inside it. From x = 571 on the pointer is 60 px lower, which
    // must not interrupt the sweep.
    EXPECT_EQ (rig.calls, (Calls { "ratio 10", "ratio 20", "ratio 50", "ratio 100" }));
}

TEST (PanelInteraction, DuckPadDepthAndLength)
{
    PanelRig rig (1072, true);
    auto& a = rig.access;
    rig.panel.setDrawerState (true, 1);
    rig.panel.setSlot (12, 0.25f, "25%");
    rig.panel.setSlot (13, 0.5f, "50%");

    rig.press (padPoint);
    // One press opens a gesture for both slots, as the pad moves depth (12) and length (13)
    // together.
    EXPECT_EQ (rig.calls, (Calls { "begin 12", "begin 13" }));

    // Down 60 px deepens by 60 / 120; right 100 px lengthens by 100 / ((1 - 0.012) * 464) at 1/4.
    rig.panel.mouseDrag (rig.dragEvent (padPoint, { 100.0f, 60.0f }));
    // Down raises the depth, the opposite of a knob: 0.25 + 60 / 120 = 0.75.
    EXPECT_NEAR (a.slot (12).value, 0.75f, 1e-5);
    // 0.988 * 464 is about 458.4 px for the full length, so 100 px adds about 0.218.
    EXPECT_NEAR (a.slot (13).value, 0.5f + 100.0f / (0.988f * 464.0f), 1e-5);

    // Fine mode, applied to the new movement only.
    rig.panel.mouseDrag (rig.dragEvent (padPoint, { 100.0f, 80.0f }, leftShift));
    // Only the 20 px since the last event count, at a fifth of the rate: 20 * 0.2 / 120 adds about
    // 0.033.
    EXPECT_NEAR (a.slot (12).value, 0.75f + 20.0f * 0.2f / 120.0f, 1e-5);

    rig.release ({ 10.0f, 10.0f }, padPoint);
    // Looks at the last two entries alone, so whatever the drags logged before them does not
    // matter.
    EXPECT_EQ (Calls (rig.calls.end() - 2, rig.calls.end()), (Calls { "end 12", "end 13" }));
}

TEST (PanelInteraction, DuckPadWidthFollowsTheAttackFraction)
{
    struct Case
    {
        int rate, shape;
        float attack;
    };
    // For shapes 0 and 1 the attack fraction halves from rate 0 to rate 3, and rate 7 has the same
    // value as rate 3. Shape 4 has a fixed 0.125 whatever the rate. At 0.125 the length spans
    // 0.875 * 464 = 406 px, so 100 px gives about 0.246.
    const Case cases[] = { { 0, 0, 0.024f }, { 1, 0, 0.012f }, { 2, 1, 0.006f }, { 3, 0, 0.003f },
                           { 7, 0, 0.003f }, { 0, 4, 0.125f }, { 3, 4, 0.125f } };

    for (const auto& c : cases)
    {
        PanelRig rig (1072, true);
        rig.panel.setDrawerState (true, 1);
        rig.panel.setDuckState (false, c.rate, c.shape);
        // With length 0 at the start, the value read back is the movement itself.
        rig.panel.setSlot (13, 0.0f, "0%");

        rig.press (padPoint);
        rig.panel.mouseDrag (rig.dragEvent (padPoint, { 100.0f, 0.0f }));
        EXPECT_NEAR (rig.access.slot (13).value, 100.0f / ((1.0f - c.attack) * 464.0f), 1e-5)
            << "rate " << c.rate << " shape " << c.shape;
    }
}

TEST (PanelInteraction, ButtonsActOnReleaseOverThePressedTarget)
{
    PanelRig rig;
    auto& a = rig.access;
    const juce::Point<float> bypass { 940.0f, 250.0f };

    // Pressing alone sends nothing, which is what makes it possible to cancel by moving away.
    rig.press (bypass);
    EXPECT_TRUE (rig.calls.empty());
    rig.release ({ 700.0f, 250.0f }, bypass); // released outside: cancelled
    EXPECT_TRUE (rig.calls.empty());
    EXPECT_TRUE (a.active());

    rig.click (bypass);
    EXPECT_FALSE (a.active());
    rig.click ({ 750.0f, 250.0f });
    EXPECT_TRUE (a.autoRelease());
    rig.click ({ 850.0f, 250.0f });
    EXPECT_TRUE (a.autoMakeup());
    rig.click (bypass);
    EXPECT_EQ (rig.calls, (Calls { "active off", "autorelease on", "automakeup on", "active on" }));

    // Released on a different target of the same kind with another index: cancelled.
    rig.calls.clear();
    rig.panel.setDrawerState (true, 1);
    // The shape buttons at y = 400 lie below the 272 px of a panel with a closed drawer, so the
    // height has to grow before they can be pressed.
    rig.panel.setSize (1072, 452);
    rig.press ({ 100.0f, 400.0f }); // shape 0
    rig.release ({ 130.0f, 400.0f }, { 100.0f, 400.0f }); // shape 1
    EXPECT_TRUE (rig.calls.empty());
}

TEST (PanelInteraction, ModeSelector)
{
    PanelRig rig;
    rig.click ({ 320.0f, 50.0f });
    rig.click ({ 460.0f, 50.0f });
    rig.click ({ 400.0f, 50.0f });
    rig.click ({ 400.0f, 50.0f }, juce::ModifierKeys::shiftModifier);

    const juce::Point<float> name { 400.0f, 50.0f };
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    rig.press (name, right);
    rig.release (name, name, right);

    // The callback carries a direction, not a mode index. The left arrow gives -1 and the right
    // arrow 1; the name steps forward on a plain click and back with Shift or the right button.
    EXPECT_EQ (rig.calls, (Calls { "mode -1", "mode 1", "mode 1", "mode -1", "mode -1" }));
}

TEST (PanelInteraction, SetupViewAndSwitches)
{
    PanelRig rig;
    auto& a = rig.access;
    // A fresh readout, to show that opening the setup view makes it expire at once.
    a.readoutAge() = 3;

    rig.click ({ 940.0f, 50.0f });
    EXPECT_TRUE (a.setupView());
    EXPECT_EQ (a.readoutAge(), 45);

    rig.panel.setMode (0, "CLEAN", true);
    rig.click ({ 510.0f, 115.0f }); // PEAK, already selected
    rig.click ({ 560.0f, 115.0f }); // RMS
    rig.click ({ 560.0f, 115.0f });
    rig.click ({ 680.0f, 115.0f }); // SOFT, already selected
    rig.click ({ 630.0f, 115.0f }); // HARD
    rig.click ({ 750.0f, 115.0f }); // PERF
    rig.click ({ 790.0f, 115.0f }); // HQ
    rig.click ({ 510.0f, 115.0f }); // PEAK
    // Eight clicks give five calls, because choosing the side that is already selected is silent.
    // "hq off" comes before "hq on", so HQ is the starting state.
    EXPECT_EQ (rig.calls, (Calls { "rms on", "softknee off", "hq off", "hq on", "rms off" }));
    EXPECT_FALSE (a.softKnee());

    // Outside CLEAN the detector switch is no target.
    rig.calls.clear();
    // RMS was switched back off above, so a click that got through would show up as "rms on".
    rig.panel.setMode (2, "FET", false);
    rig.click ({ 560.0f, 115.0f });
    EXPECT_TRUE (rig.calls.empty());
    EXPECT_FALSE (a.rmsDetect());

    rig.click ({ 940.0f, 50.0f });
    EXPECT_FALSE (a.setupView());
}

TEST (PanelInteraction, StatusChipsOpenTheirTarget)
{
    PanelRig rig;
    auto& a = rig.access;
    rig.panel.setSlot (11, 0.5f, "-20 dB");
    rig.panel.setSlot (7, 0.5f, "120 Hz");
    rig.panel.setDuckState (true, 1, 0);

    const auto chips = rig.panel.statusChips();
    // The chips are indexed up to 2 below, so a wrong count has to stop the test.
    ASSERT_EQ (chips.count, 3);

    a.readoutAge() = 10;
    rig.click (chips.chips[0].bounds.getCentre()); // RANGE
    EXPECT_TRUE (a.setupView());
    EXPECT_EQ (a.readoutAge(), 45);

    // Clicking it again leaves the setup view on.
    a.readoutAge() = 10;
    // The age stays at 10 this time: the chip opens the view but does not toggle it, so a second
    // click has no side effects.
    rig.click (chips.chips[0].bounds.getCentre());
    EXPECT_TRUE (a.setupView());
    EXPECT_EQ (a.readoutAge(), 10);

    rig.click (chips.chips[2].bounds.getCentre()); // DUCK
    rig.click (chips.chips[1].bounds.getCentre()); // SC HPF
    EXPECT_EQ (rig.calls, (Calls { "drawer open 1", "drawer open 0" }));
}

TEST (PanelInteraction, SidechainButtonTogglesTheDrawerOnOddClicks)
{
    PanelRig rig;
    const juce::Point<float> button { 390.0f, 250.0f };

    // The last argument is the click count. Ignoring even counts makes a double click toggle once
    // instead of opening and closing the drawer again.
    rig.click (button, {}, 1);
    EXPECT_TRUE (rig.panel.isDrawerOpen());
    rig.click (button, {}, 2); // second click of a double click
    EXPECT_TRUE (rig.panel.isDrawerOpen());
    rig.click (button, {}, 3);
    EXPECT_FALSE (rig.panel.isDrawerOpen());
    EXPECT_EQ (rig.calls, (Calls { "drawer open 0", "drawer closed 0" }));
}

TEST (PanelInteraction, DrawerTabsAndStatusLine)
{
    PanelRig rig (1072, true);
    rig.click ({ 100.0f, 322.0f }); // SIDECHAIN, already shown
    rig.click ({ 160.0f, 322.0f }); // DUCK
    rig.click ({ 100.0f, 322.0f });
    EXPECT_EQ (rig.calls, (Calls { "drawer open 1", "drawer open 0" }));

    rig.calls.clear();
    rig.panel.setDuckState (true, 2, 1); // page 0 now summarises ducking
    // The status line leads to the page it summarises, so the same spot goes to page 1 from page 0
    // and back again. Without the odd-click rule a double click would end where it began.
    rig.click ({ 340.0f, 322.0f }, {}, 1);
    EXPECT_EQ (rig.panel.getDrawerPage(), 1);
    rig.panel.setSidechainState (true, false); // page 1 summarises the missing key
    rig.click ({ 340.0f, 322.0f }, {}, 2); // even click ignored
    EXPECT_EQ (rig.panel.getDrawerPage(), 1);
    rig.click ({ 340.0f, 322.0f }, {}, 1);
    EXPECT_EQ (rig.panel.getDrawerPage(), 0);
    EXPECT_EQ (rig.calls, (Calls { "drawer open 1", "drawer open 0" }));
}

TEST (PanelInteraction, KeySourceSwitch)
{
    PanelRig rig (1072, true);
    rig.click ({ 80.0f, 362.0f }); // internal, already
    rig.click ({ 120.0f, 362.0f });
    rig.click ({ 120.0f, 362.0f });
    rig.click ({ 80.0f, 362.0f });
    // Four clicks, two calls: picking the source already in use sends nothing.
    EXPECT_EQ (rig.calls, (Calls { "extkey on", "extkey off" }));
}

TEST (PanelInteraction, DuckRateAndShape)
{
    PanelRig rig (1072, true);
    auto& a = rig.access;
    rig.panel.setDrawerState (true, 1);
    rig.panel.setDuckState (false, 0, 0);

    rig.click ({ 70.0f, 362.0f }); // OFF while off: nothing
    EXPECT_TRUE (rig.calls.empty());

    rig.click ({ 120.0f, 362.0f }); // 1/4 while off: rate, then on
    // The rate goes out before the switch, so ducking does not start with the old rate 0.
    EXPECT_EQ (rig.calls, (Calls { "duckrate 1", "duck on" }));
    EXPECT_TRUE (a.duckEnabled());
    EXPECT_EQ (a.duckRate(), 1);

    rig.calls.clear();
    rig.click ({ 120.0f, 362.0f }); // same rate, already on
    rig.click ({ 190.0f, 362.0f }); // 1/1
    rig.click ({ 70.0f, 362.0f }); // OFF
    // The repeated 1/4 is silent, 1/1 sends just the rate as ducking is already on, and OFF sends
    // no rate.
    EXPECT_EQ (rig.calls, (Calls { "duckrate 3", "duck off" }));

    rig.calls.clear();
    rig.click ({ 100.0f, 420.0f }); // shape 0, already
    rig.click ({ 300.0f, 420.0f }); // shape 4
    EXPECT_EQ (rig.calls, Calls { "duckshape 4" });
    EXPECT_EQ (a.duckShape(), 4);
}

TEST (PanelInteraction, DoubleClickResets)
{
    PanelRig rig (1072, true);
    rig.panel.mouseDoubleClick (rig.event (attackCentre, attackCentre));
    rig.panel.mouseDoubleClick (rig.event ({ 950.0f, 250.0f }, { 950.0f, 250.0f })); // bypass: nothing
    rig.panel.setDrawerState (true, 1);
    rig.panel.mouseDoubleClick (rig.event (padPoint, padPoint));
    // The pad resets both of its slots. The panel merely asks for the reset and sends no value of
    // its own, which the empty change list below confirms.
    EXPECT_EQ (rig.calls, (Calls { "reset 2", "reset 12", "reset 13" }));
    EXPECT_TRUE (rig.changes.empty());
}

TEST (PanelInteraction, WheelStepsKnobsAsCompleteGestures)
{
    PanelRig rig;
    auto& a = rig.access;

    struct Case
    {
        float deltaY;
        bool shift;
        float step;
    };
    // The steps fit deltaY * 0.15 with a minimum size of 0.006, and Shift takes a fifth after
    // that. 0.5 gives 0.075; 0.02 would give 0.003 and is raised to 0.006, or 0.0012 with Shift.
    const Case cases[] = { { 0.02f, false, 0.006f }, { 0.5f, false, 0.075f },  { -0.5f, false, -0.075f },
                           { 0.5f, true, 0.015f },   { 0.02f, true, 0.0012f }, { -0.01f, false, -0.006f } };
    for (const auto& c : cases)
    {
        // Back to the middle for each case, as the steps would otherwise add up.
        rig.panel.setSlot (2, 0.5f, "10.0 ms");
        rig.calls.clear();
        rig.wheel (attackCentre, c.deltaY, false, false,
                   c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys::noModifiers);
        EXPECT_NEAR (a.slot (2).value, 0.5f + c.step, 1e-6) << c.deltaY << (c.shift ? " shift" : "");
        // A wheel event has no release, so it must close its own gesture at once.
        EXPECT_EQ (rig.calls, (Calls { "begin 2", "change 2", "end 2" }));
    }

    // Smooth wheels step knobs too; inertial, empty and mouse-held events do nothing.
    rig.panel.setSlot (2, 0.5f, "10.0 ms");
    rig.wheel (attackCentre, 0.02f, true);
    EXPECT_NEAR (a.slot (2).value, 0.506f, 1e-6);

    rig.calls.clear();
    rig.wheel (attackCentre, 0.5f, true, true);
    rig.wheel (attackCentre, 0.0f);
    rig.wheel (attackCentre, 0.5f, false, false, juce::ModifierKeys::leftButtonModifier);
    // Leaves a press open on the bypass button, which logs nothing itself. The next wheel event
    // carries no button flag, so the panel has to remember the press.
    rig.press ({ 950.0f, 250.0f });
    rig.wheel (attackCentre, 0.5f, false, false, juce::ModifierKeys::noModifiers); // press in progress
    EXPECT_EQ (rig.calls, Calls {});
    EXPECT_NEAR (a.slot (2).value, 0.506f, 1e-6);
}

TEST (PanelInteraction, SmoothWheelStepsModesEveryTenth)
{
    PanelRig rig;
    const juce::Point<float> name { 400.0f, 50.0f };

    rig.wheel (name, 0.06f, true);
    EXPECT_TRUE (rig.calls.empty());
    rig.wheel (name, 0.06f, true);
    // The movement adds up: 0.06 is below a tenth, 0.12 is above it and gives one step.
    EXPECT_EQ (rig.calls, Calls { "mode -1" }); // wheel up: previous

    // A change of direction starts the count again.
    rig.calls.clear();
    rig.wheel (name, 0.06f, true);
    rig.wheel (name, -0.06f, true);
    EXPECT_TRUE (rig.calls.empty());
    // The count restarted at -0.06 and now reaches -0.12. Without the restart the sum would be
    // 0.06 - 0.06 - 0.06 = -0.06 and no step would follow.
    rig.wheel (name, -0.06f, true);
    EXPECT_EQ (rig.calls, Calls { "mode 1" });

    rig.calls.clear();
    rig.wheel ({ 320.0f, 50.0f }, 0.5f, true, true); // inertial
    EXPECT_TRUE (rig.calls.empty());
}

TEST (PanelInteraction, NotchedWheelStepsModesAtMostEvery140Ms)
{
    PanelRig rig;
    auto& a = rig.access;
    const juce::Point<float> next { 460.0f, 50.0f };

    // Dates the last step one second back, so the first notch is accepted without a real wait.
    a.lastWheelMs() = juce::Time::getMillisecondCounter() - 1000;
    rig.wheel (next, -1.0f);
    EXPECT_EQ (rig.calls, Calls { "mode 1" });
    rig.wheel (next, -1.0f); // too soon
    EXPECT_EQ (rig.calls.size(), 1u);

    // 141 ms is just past the limit, so this notch counts.
    a.lastWheelMs() = juce::Time::getMillisecondCounter() - 141;
    // The wheel direction decides, not the button under the pointer: wheel up over the next arrow
    // still goes back.
    rig.wheel (next, 1.0f);
    EXPECT_EQ (rig.calls, (Calls { "mode 1", "mode -1" }));
}

TEST (PanelInteraction, CursorIsKeptDuringADragAndUpdatedOnRelease)
{
    PanelRig rig;
    rig.panel.mouseMove (rig.event (attackCentre, attackCentre));
    EXPECT_EQ (rig.panel.getMouseCursor(), juce::MouseCursor::UpDownResizeCursor);

    rig.press (attackCentre);
    // The pointer is off the knob by now, but the cursor belongs to the pressed target until
    // release.
    dragTo (rig, attackCentre, {}, { 0.0f, 60.0f }); // onto the plate below
    EXPECT_EQ (rig.panel.getMouseCursor(), juce::MouseCursor::UpDownResizeCursor);

    rig.release ({ 750.0f, 250.0f }, attackCentre); // over the auto release button
    EXPECT_EQ (rig.panel.getMouseCursor(), juce::MouseCursor::PointingHandCursor);
}

TEST (PanelInteraction, MouseExitClearsTheHover)
{
    PanelRig rig (1072, true);
    rig.panel.setDrawerState (true, 1);
    rig.panel.mouseMove (rig.event (padPoint, padPoint));
    EXPECT_EQ (rig.access.hoverKind(), HitKind::DuckPad);
    // Drops repaints caused by the hover itself, leaving those of the exit.
    rig.recorder->clear();

    rig.panel.mouseExit (rig.event ({ 2000.0f, 370.0f }, { 2000.0f, 370.0f }));
    EXPECT_EQ (rig.access.hoverKind(), HitKind::None);
    // The graph rectangle (378, 310, 592, 132) in design units, shifted by (+20, -14) and grown by
    // 2 on each side: 378 + 20 - 2 = 396 and 592 + 4 = 596.
    EXPECT_EQ (rig.recorder->areas, std::vector<juce::Rectangle<int>> { juce::Rectangle<int> (396, 294, 596, 136) });
    EXPECT_EQ (rig.panel.getMouseCursor(), juce::MouseCursor::UpDownLeftRightResizeCursor);
}

TEST (PanelInteraction, MissingCallbacksAreSkipped)
{
    // A bare panel with no callbacks set. It must keep its own state up to date even when nobody
    // listens.
    CompPanel panel;
    // Same width as the default rig, so the positions of the driver's events fit this panel.
    panel.setSize (1072, 272);
    PanelRig driver; // only for making events
    CompPanelTestAccess a { panel };

    const auto ev = [&] (juce::Point<float> p) { return driver.event (p, p); };
    panel.mouseDown (ev ({ 940.0f, 250.0f }));
    panel.mouseUp (ev ({ 940.0f, 250.0f }));
    EXPECT_FALSE (a.active());

    panel.mouseDown (ev (attackCentre));
    panel.mouseDrag (driver.dragEvent (attackCentre, { 0.0f, -30.0f }));
    panel.mouseUp (ev (attackCentre));
    // 0.5 + 30 / 150 = 0.7. The release is reported at the press point, yet the value stays, so
    // letting go does not apply any movement.
    EXPECT_NEAR (a.slot (2).value, 0.7f, 1e-5);
}
