#include "PanelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using tamp::testing::PanelRig;

namespace
{
// Design rectangles at scale 1, converted by hand: shifted by (+20, -14), grown by 2.
const juce::Rectangle<int> meterWellArea { 70, 22, 240, 228 }; // (52, 38, 236, 224)
const juce::Rectangle<int> graphArea { 396, 294, 596, 136 }; // (378, 310, 592, 132)
const juce::Rectangle<int> keyReadoutArea { 80, 364, 204, 56 }; // (62, 380, 200, 52)
const juce::Rectangle<int> readoutLineArea { 522, 24, 244, 24 }; // (504, 40, 240, 20)

void feed (CompPanel& panel, float peakDb, float grDb, float dt)
{
    panel.updateMeters (peakDb, peakDb, peakDb, peakDb, grDb, dt);
}
} // namespace

TEST (PanelLiveDisplays, MetersFallAt42DbPerSecond)
{
    PanelRig rig;
    auto& a = rig.access;

    rig.panel.updateMeters (0.0f, -6.0f, -3.0f, -100.0f, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ (a.inLeft().value, 0.0f);
    EXPECT_FLOAT_EQ (a.inRight().value, -6.0f);
    EXPECT_FLOAT_EQ (a.outLeft().value, -3.0f);
    EXPECT_FLOAT_EQ (a.outRight().value, -100.0f);

    for (int i = 0; i < 10; ++i)
        feed (rig.panel, -100.0f, 0.0f, 0.1f);

    EXPECT_NEAR (a.inLeft().value, -42.0f, 1e-3);
    EXPECT_NEAR (a.inRight().value, -48.0f, 1e-3);
    EXPECT_NEAR (a.outLeft().value, -45.0f, 1e-3);

    // A new peak above the falling value takes over at once.
    feed (rig.panel, -20.0f, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ (a.inLeft().value, -20.0f);

    // Never below the fed peak.
    for (int i = 0; i < 100; ++i)
        feed (rig.panel, -100.0f, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ (a.inLeft().value, -100.0f);
}

TEST (PanelLiveDisplays, HoldDropsOnThe46thTickAfterThePeak)
{
    PanelRig rig;
    auto& a = rig.access;

    feed (rig.panel, 0.0f, 0.0f, 0.01f);
    EXPECT_FLOAT_EQ (a.inLeft().hold, 0.0f);

    // A lower peak does not move the hold; an equal one restarts its count.
    feed (rig.panel, -100.0f, 0.0f, 0.01f);
    rig.ticks (10);
    EXPECT_EQ (a.inLeft().holdTicks, 10);
    feed (rig.panel, 0.0f, 0.0f, 0.01f);
    EXPECT_EQ (a.inLeft().holdTicks, 0);

    feed (rig.panel, -100.0f, 0.0f, 0.1f);
    rig.recorder->clear();
    rig.ticks (45);
    EXPECT_FLOAT_EQ (a.inLeft().hold, 0.0f);
    EXPECT_FALSE (rig.recorder->contains (meterWellArea));

    rig.ticks (1);
    for (auto* ch : { &a.inLeft(), &a.inRight(), &a.outLeft(), &a.outRight() })
    {
        EXPECT_FLOAT_EQ (ch->hold, ch->value);
        EXPECT_EQ (ch->holdTicks, 0);
    }
    EXPECT_TRUE (rig.recorder->contains (meterWellArea));
}

TEST (PanelLiveDisplays, GainReductionBallistics)
{
    PanelRig rig;
    auto& a = rig.access;
    const float tick = 1.0f / 30.0f;

    feed (rig.panel, -100.0f, 6.0f, tick);
    EXPECT_FLOAT_EQ (a.grFast(), 6.0f); // rises at once
    EXPECT_FLOAT_EQ (a.grMarker(), 6.0f);
    EXPECT_NEAR (a.grSmooth(), 0.45f * 6.0f, 1e-5); // keeps 55 % of the distance

    feed (rig.panel, -100.0f, 0.0f, tick);
    EXPECT_NEAR (a.grFast(), 3.9f, 1e-5); // keeps 65 % of the distance
    EXPECT_NEAR (a.grMarker(), 5.92f, 1e-5); // 2.4 dB/s
    EXPECT_NEAR (a.grSmooth(), 2.7f + 0.45f * (3.9f - 2.7f), 1e-5);

    // Two frames in one step fall as far as two single frames.
    PanelRig other;
    feed (other.panel, -100.0f, 6.0f, tick);
    feed (other.panel, -100.0f, 0.0f, 2.0f * tick);
    EXPECT_NEAR (other.access.grFast(), 6.0f * 0.65f * 0.65f, 1e-5);

    // The marker never sits below the fast value.
    feed (rig.panel, -100.0f, 10.0f, tick);
    EXPECT_FLOAT_EQ (a.grMarker(), 10.0f);
}

TEST (PanelLiveDisplays, PeakNumbersHoldForOneSecond)
{
    PanelRig rig;
    auto& a = rig.access;

    rig.panel.updateMeters (-20.0f, -10.0f, -30.0f, -40.0f, 0.0f, 0.25f);
    EXPECT_FLOAT_EQ (a.inPeakHeld(), -10.0f);
    EXPECT_FLOAT_EQ (a.outPeakHeld(), -30.0f);

    for (int i = 0; i < 4; ++i)
        feed (rig.panel, -100.0f, 0.0f, 0.25f);
    EXPECT_FLOAT_EQ (a.inPeakHeld(), -10.0f); // 1.0 s is not more than 1 s

    feed (rig.panel, -100.0f, 0.0f, 0.25f);
    EXPECT_FLOAT_EQ (a.inPeakHeld(), -10.0f - 42.0f * 1.25f);
    EXPECT_FLOAT_EQ (a.outPeakHeld(), -30.0f - 42.0f * 1.25f);

    // A higher value replaces it at once.
    feed (rig.panel, -3.0f, 0.0f, 0.25f);
    EXPECT_FLOAT_EQ (a.inPeakHeld(), -3.0f);
}

TEST (PanelLiveDisplays, MeterWellRepaintsOnlyWhenSomethingMoves)
{
    PanelRig rig;
    rig.recorder->clear();

    feed (rig.panel, -100.0f, 0.0f, 0.02f);
    EXPECT_TRUE (rig.recorder->nothing());

    feed (rig.panel, -99.999f, 0.0f, 0.02f); // moves by 0.001
    EXPECT_TRUE (rig.recorder->nothing());

    feed (rig.panel, -99.99f, 0.0f, 0.02f);
    EXPECT_EQ (rig.recorder->areas, std::vector<juce::Rectangle<int>> { meterWellArea });

    // Gain reduction alone moves the marker and the smooth value.
    rig.recorder->clear();
    feed (rig.panel, -99.99f, 1.0f, 0.0f); // no time passes: the meters stand still
    EXPECT_EQ (rig.recorder->areas, std::vector<juce::Rectangle<int>> { meterWellArea });
}

TEST (PanelLiveDisplays, UnreadableNumbersCountAsSilence)
{
    PanelRig rig;
    auto& a = rig.access;
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    feed (rig.panel, -10.0f, 5.0f, 0.1f);
    rig.panel.updateMeters (nan, nan, nan, nan, nan, 0.1f);
    EXPECT_TRUE (std::isfinite (a.grFast()));
    EXPECT_TRUE (std::isfinite (a.grSmooth()));
    EXPECT_NEAR (a.inLeft().value, -14.2f, 1e-4);

    rig.panel.pushKeyPeak (nan, 0.01f);
    EXPECT_TRUE (std::isfinite (a.keyColumns()[0]));
}

TEST (PanelLiveDisplays, KeyColumnsTakeTheMaximumOfTheirPoints)
{
    PanelRig rig;
    auto& a = rig.access;

    rig.panel.pushKeyPeak (-20.0f, 0.005f);
    EXPECT_EQ (a.keyColumnWrite(), 0);
    EXPECT_FLOAT_EQ (a.keyColumnMax(), -20.0f);

    rig.panel.pushKeyPeak (-30.0f, 0.005f);
    EXPECT_EQ (a.keyColumnWrite(), 1);
    EXPECT_FLOAT_EQ (a.keyColumns()[0], -20.0f);
    EXPECT_FLOAT_EQ (a.keyColumnMax(), -100.0f);

    // A long step fills several columns with the same value.
    rig.panel.pushKeyPeak (-7.0f, 0.03f);
    EXPECT_EQ (a.keyColumnWrite(), 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_FLOAT_EQ (a.keyColumns()[(size_t) i], -7.0f);
}

TEST (PanelLiveDisplays, KeyHistoryIsARingOf800Columns)
{
    PanelRig rig;
    auto& a = rig.access;

    for (int i = 0; i < 900; ++i)
        rig.panel.pushKeyPeak (-50.0f + (float) (i % 10), 0.01);

    // Every column was written at least once; the ring wrapped.
    for (auto v : a.keyColumns())
        ASSERT_GE (v, -50.0f);
    EXPECT_GE (a.keyColumnWrite(), 0);
    EXPECT_LT (a.keyColumnWrite(), 800);

    // With 10 ms points each point makes exactly one column: the phase does not drift.
    EXPECT_EQ (a.keyColumnWrite(), 100);
    EXPECT_FLOAT_EQ (a.keyColumns()[99], -50.0f + 9.0f);
}

TEST (PanelLiveDisplays, KeyPeakNumberHoldsForOneSecond)
{
    PanelRig rig;
    auto& a = rig.access;

    rig.panel.pushKeyPeak (-10.0f, 0.25f);
    EXPECT_FLOAT_EQ (a.keyPeakHeld(), -10.0f);
    for (int i = 0; i < 4; ++i)
        rig.panel.pushKeyPeak (-20.0f, 0.25f);
    EXPECT_FLOAT_EQ (a.keyPeakHeld(), -10.0f);
    rig.panel.pushKeyPeak (-20.0f, 0.25f);
    EXPECT_FLOAT_EQ (a.keyPeakHeld(), -20.0f);
    rig.panel.pushKeyPeak (-5.0f, 0.01f);
    EXPECT_FLOAT_EQ (a.keyPeakHeld(), -5.0f);
}

TEST (PanelLiveDisplays, KeyRepaintsOnlyWhileTheSidechainPageShows)
{
    PanelRig rig (1072, false);
    auto& a = rig.access;

    for (int i = 0; i < 50; ++i)
        rig.panel.pushKeyPeak (-20.0f, 0.01f);
    EXPECT_FALSE (a.keyGraphDirty());
    EXPECT_FALSE (a.keyReadoutDirty());

    rig.panel.setDrawerState (true, 1);
    rig.panel.pushKeyPeak (-10.0f, 0.01f);
    EXPECT_FALSE (a.keyGraphDirty());

    rig.panel.setSize (1072, 452);
    rig.panel.setDrawerState (true, 0);
    rig.ticks (5); // let the resize settle
    rig.recorder->clear();

    rig.panel.pushKeyPeak (-3.0f, 0.01f); // new column and a new held peak
    EXPECT_TRUE (a.keyGraphDirty());
    EXPECT_TRUE (a.keyReadoutDirty());

    rig.ticks (1);
    EXPECT_TRUE (rig.recorder->nothing());
    rig.panel.pushKeyPeak (-30.0f, 0.01f); // more points do not restart the wait
    rig.ticks (1);
    EXPECT_EQ (rig.recorder->areas, (std::vector<juce::Rectangle<int>> { graphArea, keyReadoutArea }));
    EXPECT_FALSE (a.keyGraphDirty());
    EXPECT_FALSE (a.keyReadoutDirty());

    // A point that neither completes a column nor moves the held peak dirties nothing.
    rig.recorder->clear();
    rig.access.keyColumnPhase() = 0.0;
    rig.panel.pushKeyPeak (-40.0f, 0.004f);
    EXPECT_FALSE (a.keyGraphDirty());
    EXPECT_FALSE (a.keyReadoutDirty());
    rig.ticks (3);
    EXPECT_TRUE (rig.recorder->nothing());
}

TEST (PanelLiveDisplays, AHistoryThatScrollsUnchangedAsksForNoRepaint)
{
    PanelRig rig (1072, true);
    auto& a = rig.access;
    rig.panel.setDrawerState (true, 0);

    // The history starts all silent; more silence scrolls it without changing the picture.
    for (int i = 0; i < 100; ++i)
        rig.panel.pushKeyPeak (-100.0f, 0.01f);
    EXPECT_FALSE (a.keyGraphDirty());

    // One louder column changes it, and so does every scroll while that column is on show.
    rig.panel.pushKeyPeak (-20.0f, 0.01f);
    EXPECT_TRUE (a.keyGraphDirty());
    for (int column = 1; column <= CompPanel::numKeyColumns; ++column)
    {
        a.keyGraphDirty() = false;
        rig.panel.pushKeyPeak (-100.0f, 0.01f);
        ASSERT_TRUE (a.keyGraphDirty()) << "silent column " << column;
    }

    // 800 silent columns later it has scrolled out: all alike again.
    a.keyGraphDirty() = false;
    rig.panel.pushKeyPeak (-100.0f, 0.01f);
    EXPECT_FALSE (a.keyGraphDirty());
}

TEST (PanelLiveDisplays, EffectiveThresholdRepaintsTheGraphOnPageZero)
{
    PanelRig rig (1072, true);
    rig.recorder->clear();

    rig.panel.setEffectiveThreshold (-18.0f);
    EXPECT_TRUE (rig.recorder->nothing());

    rig.panel.setEffectiveThreshold (-24.0f);
    EXPECT_FLOAT_EQ (rig.access.effectiveThresholdDb(), -24.0f);
    EXPECT_EQ (rig.recorder->areas, std::vector<juce::Rectangle<int>> { graphArea });

    rig.recorder->clear();
    rig.panel.setDrawerState (true, 1);
    rig.recorder->clear();
    rig.panel.setEffectiveThreshold (-30.0f);
    EXPECT_FLOAT_EQ (rig.access.effectiveThresholdDb(), -30.0f);
    EXPECT_TRUE (rig.recorder->nothing());
}

TEST (PanelLiveDisplays, DuckPlayheadMarksTheGraphOnlyWhenItIsShown)
{
    PanelRig rig (1072, true);
    auto& a = rig.access;

    rig.panel.setDuckPlayhead (0.25f, true); // drawer on page 0
    EXPECT_FLOAT_EQ (a.duckPhase(), 0.25f);
    EXPECT_TRUE (a.duckSynced());
    EXPECT_FALSE (a.keyGraphDirty());

    rig.panel.setDrawerState (true, 1);
    rig.panel.setDuckPlayhead (0.5f, true); // ducking off
    EXPECT_FALSE (a.keyGraphDirty());

    rig.panel.setDuckState (true, 1, 0);
    rig.panel.setActive (false);
    rig.panel.setDuckPlayhead (0.6f, true); // bypassed
    EXPECT_FALSE (a.keyGraphDirty());

    rig.panel.setActive (true);
    rig.panel.setDuckPlayhead (0.6f, true); // unchanged
    EXPECT_FALSE (a.keyGraphDirty());
    rig.panel.setDuckPlayhead (0.6f, false); // sync lost
    EXPECT_TRUE (a.keyGraphDirty());
    EXPECT_FALSE (a.keyReadoutDirty());
    EXPECT_EQ (a.dirtyTicks(), 0);
}

TEST (PanelLiveDisplays, KeyFadeMovesInTenTicks)
{
    PanelRig rig (1072, true);
    auto& a = rig.access;
    rig.recorder->clear();

    // The key source switch sets the flag without jumping the fade.
    rig.click ({ 120.0f, 360.0f });
    ASSERT_TRUE (a.externalKey());
    EXPECT_FLOAT_EQ (a.keyFade(), 0.0f);

    rig.recorder->clear();
    rig.ticks (1);
    EXPECT_NEAR (a.keyFade(), 0.104166672f, 1e-7);
    EXPECT_EQ (rig.recorder->wholeRepaints, 1);
    rig.ticks (8);
    EXPECT_LT (a.keyFade(), 1.0f);
    rig.ticks (1);
    EXPECT_FLOAT_EQ (a.keyFade(), 1.0f);
    EXPECT_EQ (rig.recorder->wholeRepaints, 10);

    rig.ticks (3);
    EXPECT_EQ (rig.recorder->wholeRepaints, 10); // at rest
}

TEST (PanelLiveDisplays, ResizeSettleRepaintsOnTheFifthTick)
{
    PanelRig rig;
    rig.panel.setSize (1340, 340);
    rig.recorder->clear();

    rig.ticks (4);
    EXPECT_EQ (rig.recorder->wholeRepaints, 0);
    rig.ticks (1);
    EXPECT_EQ (rig.recorder->wholeRepaints, 1);
    EXPECT_EQ (rig.access.resizeSettle(), 0);
    rig.ticks (5);
    EXPECT_EQ (rig.recorder->wholeRepaints, 1);
}

TEST (PanelLiveDisplays, ReadoutExpiresAfter45TicksUnlessItsKnobIsHeld)
{
    PanelRig rig;
    auto& a = rig.access;
    a.setupView() = true;

    rig.press ({ 656.0f, 184.0f }); // attack knob
    EXPECT_EQ (a.focusSlot(), 2);
    EXPECT_EQ (a.readoutAge(), 0);
    rig.ticks (60);
    EXPECT_EQ (a.readoutAge(), 0); // held

    rig.release ({ 656.0f, 184.0f }, { 656.0f, 184.0f });
    rig.recorder->clear();
    rig.ticks (44);
    EXPECT_EQ (a.readoutAge(), 44);
    EXPECT_FALSE (rig.recorder->contains (readoutLineArea));
    rig.ticks (1);
    EXPECT_EQ (a.readoutAge(), 45);
    EXPECT_TRUE (rig.recorder->contains (readoutLineArea));

    rig.recorder->clear();
    rig.ticks (5);
    EXPECT_EQ (a.readoutAge(), 45);
    EXPECT_TRUE (rig.recorder->nothing());
}

TEST (PanelLiveDisplays, ReadoutExpiryOutsideTheSetupViewRepaintsNothing)
{
    PanelRig rig;
    auto& a = rig.access;
    rig.panel.setSlotFromUser (3, 0.1f);
    rig.recorder->clear();
    rig.ticks (45);
    EXPECT_EQ (a.readoutAge(), 45);
    EXPECT_TRUE (rig.recorder->nothing());
}
