// In-process tests of the editor: a real processor and its editor, with the panel's state read
// back through the panel's test access. Time-driven parts are driven with chosen steps and
// timestamps instead of waiting for the clock.

#include "editor/TampEditor.h"
#include "editor/PanelTestSupport.h"

#include "dsp/FeedbackCurve.h"
#include "params/ParameterIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// The platform's single-message dispatch (juce_events): lets a test deliver an attachment's
// asynchronous update without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Reaches the editor's private operations and state. */
struct TampEditorTestAccess
{
    TampEditor& e;

    CompPanel& panel() { return e.panel; }
    void tick (double nowMs) { e.tick (nowMs); }
    void vblank (double timestampSeconds, double nowMs) { e.handleVBlank (timestampSeconds, nowMs); }
    void advance (double dtSeconds) { e.advanceDisplay (dtSeconds); }
    void applyEditorSize() { e.applyEditorSize(); }
    int currentMode() const { return e.currentMode(); }

    bool& fastRefresh() { return e.fastRefresh; }
    float& stallSeconds() { return e.stallSeconds; }
    int& historyUnderruns() { return e.historyUnderruns; }
    int& skippedTicks() { return e.skippedTicks; }
    double& lastTickWallMs() { return e.lastTickWallMs; }
    double& lastHandledVBlankSeconds() { return e.lastHandledVBlankSeconds; }
    int& drawerFitCountdown() { return e.drawerFitCountdown; }
    float& softKneeMemoryDb() { return e.softKneeMemoryDb; }
};

namespace
{
using namespace tamp::params;

/** Records what the host would see: gestures and value notifications, by parameter ID. */
struct HostRecorder : juce::AudioProcessorListener
{
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.push_back ("set " + idOf (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + idOf (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + idOf (index));
    }

    std::string idOf (int index) const
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        return parameter != nullptr ? parameter->paramID.toStdString() : "?";
    }

    static std::vector<std::string> completeGesture (const std::string& id)
    {
        return { "begin " + id, "set " + id, "end " + id };
    }

    juce::AudioProcessor& processor;
    std::vector<std::string> events;
};

class TampEditorTest : public ::testing::Test
{
protected:
    ~TampEditorTest() override { closeEditor(); }

    TampEditor& openEditor()
    {
        editor.reset (dynamic_cast<TampEditor*> (processor.createEditor()));
        EXPECT_NE (editor, nullptr);
        access = std::make_unique<TampEditorTestAccess> (TampEditorTestAccess { *editor });
        panelAccess = std::make_unique<CompPanelTestAccess> (CompPanelTestAccess { access->panel() });
        return *editor;
    }

    void closeEditor()
    {
        panelAccess.reset();
        access.reset();
        editor.reset();
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.valueTreeState.getParameter (id); }

    /** A change from the host on the message thread (value in real units). */
    void setParameter (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float value (const char* id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    /** Makes the audio side look alive: one more processed block. */
    void countBlock() { processor.displayFeed.blockCounter.fetch_add (1); }

    CompPanel& panel() { return access->panel(); }
    CompPanelTestAccess& state() { return *panelAccess; }

    TampProcessor processor;
    std::unique_ptr<TampEditor> editor;
    std::unique_ptr<TampEditorTestAccess> access;
    std::unique_ptr<CompPanelTestAccess> panelAccess;
};

//==============================================================================
TEST_F (TampEditorTest, OpeningSendsEveryParameterToThePanel)
{
    setParameter (id::mode, 2.0f); // FET
    setParameter (id::threshold, -30.0f);
    setParameter (id::ratio, 10.0f);
    setParameter (id::knee, 0.0f);
    setParameter (id::makeup, 3.5f);
    setParameter (id::range, 12.0f);
    setParameter (id::rms, 1.0f);
    setParameter (id::autoMakeup, 1.0f);
    setParameter (id::extkey, 1.0f);
    setParameter (id::oversampling, 0.0f);
    setParameter (id::bypass, 1.0f);
    setParameter (id::duck, 1.0f);
    setParameter (id::duckrate, 6.0f); // reserved rate
    setParameter (id::duckshape, 7.0f); // reserved shape
    processor.sidechainConnected = true;

    openEditor();

    EXPECT_EQ (state().modeIndex(), 2);
    EXPECT_EQ (state().modeName(), "FET");
    EXPECT_FALSE (state().detectorSelectable());

    // Every slot shows its parameter's normalised value and text (attack and release have
    // mode-dependent texts of their own, checked separately).
    for (int slot = 0; slot < TampEditor::numSlots; ++slot)
    {
        auto& p = parameter (TampEditor::slotParameterIds[slot]);
        SCOPED_TRACE (TampEditor::slotParameterIds[slot]);
        EXPECT_FLOAT_EQ (state().slot (slot).value, p.getValue());

        if (slot != CompPanel::attackSlot)
        {
            EXPECT_EQ (state().slot (slot).text, p.getText (p.getValue(), 0));
        }
    }
    EXPECT_EQ (state().slot (CompPanel::thresholdSlot).text, "-30.0 dB");
    EXPECT_EQ (state().slot (CompPanel::makeupSlot).text, "+3.5 dB");
    EXPECT_EQ (state().slot (CompPanel::rangeSlot).text, "12.0 dB");
    EXPECT_EQ (state().slot (CompPanel::attackSlot).text, juce::String::fromUTF8 ("833 \xc2\xb5s"));

    EXPECT_FLOAT_EQ (state().curveRatio(), 10.0f);
    EXPECT_FALSE (state().softKnee());
    EXPECT_FLOAT_EQ (state().effectiveThresholdDb(),
                     static_cast<float> (tamp::effectiveCurve (2, -30.0, 10.0, 0.0).thresholdDb));

    EXPECT_TRUE (state().rmsDetect());
    EXPECT_TRUE (state().autoMakeup());
    EXPECT_TRUE (state().externalKey());
    EXPECT_TRUE (state().keyPresent()); // read from the processor before "extkey" was sent
    EXPECT_FALSE (state().highQuality());
    EXPECT_FALSE (state().active());
    EXPECT_TRUE (state().duckEnabled());
    EXPECT_EQ (state().duckRate(), 3); // clamped to 0..3
    EXPECT_EQ (state().duckShape(), 0); // outside 0..4
}

TEST_F (TampEditorTest, OpeningWithAStoredOpenDrawerGivesTheOpenWindowAndDropsOldHistory)
{
    processor.drawerOpen = true;
    processor.drawerPage = 1;
    for (int i = 0; i < 40; ++i)
        processor.displayFeed.keyHistory.push (-20.0f);

    auto& e = openEditor();

    EXPECT_TRUE (panel().isDrawerOpen());
    EXPECT_EQ (panel().getDrawerPage(), 1);
    EXPECT_EQ (e.getWidth(), 1072);
    EXPECT_EQ (e.getHeight(), 452);
    EXPECT_EQ (panel().getBounds(), e.getLocalBounds());
    EXPECT_TRUE (e.isResizable());
    EXPECT_EQ (processor.displayFeed.keyHistory.pending(), 0);
}

//==============================================================================
// Panel callbacks: each writes its parameter as the host expects.

struct CallbackCase
{
    const char* name;
    std::function<void (CompPanel&)> act;
    const char* paramId;
    float expected; // real units
};

TEST_F (TampEditorTest, EveryPanelCallbackWritesItsParameterAsOneCompleteGesture)
{
    openEditor();
    HostRecorder host (processor);

    const CallbackCase cases[] = {
        { "ratio preset", [] (CompPanel& p) { p.onRatioPreset (10.0f); }, id::ratio, 10.0f },
        { "ratio preset clamped", [] (CompPanel& p) { p.onRatioPreset (200.0f); }, id::ratio, 100.0f },
        { "soft knee off", [] (CompPanel& p) { p.onSoftKnee (false); }, id::knee, 0.0f },
        { "mode step", [] (CompPanel& p) { p.onModeStep (1); }, id::mode, 2.0f },
        { "high quality off", [] (CompPanel& p) { p.onHighQuality (false); }, id::oversampling, 0.0f },
        { "high quality on", [] (CompPanel& p) { p.onHighQuality (true); }, id::oversampling, 1.0f },
        { "auto makeup", [] (CompPanel& p) { p.onAutoMakeup (true); }, id::autoMakeup, 1.0f },
        { "auto release", [] (CompPanel& p) { p.onAutoRelease (true); }, id::autorelease, 1.0f },
        { "rms", [] (CompPanel& p) { p.onRmsDetect (true); }, id::rms, 1.0f },
        { "external key", [] (CompPanel& p) { p.onExternalKey (true); }, id::extkey, 1.0f },
        { "inactive", [] (CompPanel& p) { p.onActive (false); }, id::bypass, 1.0f },
        { "active", [] (CompPanel& p) { p.onActive (true); }, id::bypass, 0.0f },
        { "duck", [] (CompPanel& p) { p.onDuck (true); }, id::duck, 1.0f },
        { "duck rate", [] (CompPanel& p) { p.onDuckRate (3); }, id::duckrate, 3.0f },
        { "duck shape", [] (CompPanel& p) { p.onDuckShape (4); }, id::duckshape, 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.events.clear();
        c.act (panel());
        EXPECT_FLOAT_EQ (value (c.paramId), c.expected);
        EXPECT_EQ (host.events, HostRecorder::completeGesture (c.paramId));
    }
}

TEST_F (TampEditorTest, ACompleteGestureToTheCurrentValueReachesNoHost)
{
    openEditor();
    HostRecorder host (processor);

    // Parameters at their defaults: ratio 4, knee 6 dB (the soft-knee memory), mode BUS,
    // quality "High Quality", every switch off, duck rate 1/4, shape SMOOTH.
    const std::pair<const char*, std::function<void (CompPanel&)>> cases[] = {
        { "ratio preset 4", [] (CompPanel& p) { p.onRatioPreset (4.0f); } },
        { "soft knee on", [] (CompPanel& p) { p.onSoftKnee (true); } },
        { "reset threshold", [] (CompPanel& p) { p.onResetSlot (CompPanel::thresholdSlot); } },
        { "high quality on", [] (CompPanel& p) { p.onHighQuality (true); } },
        { "auto makeup off", [] (CompPanel& p) { p.onAutoMakeup (false); } },
        { "auto release off", [] (CompPanel& p) { p.onAutoRelease (false); } },
        { "rms off", [] (CompPanel& p) { p.onRmsDetect (false); } },
        { "external key off", [] (CompPanel& p) { p.onExternalKey (false); } },
        { "active", [] (CompPanel& p) { p.onActive (true); } },
        { "duck off", [] (CompPanel& p) { p.onDuck (false); } },
        { "duck rate 1/4", [] (CompPanel& p) { p.onDuckRate (1); } },
        { "duck shape SMOOTH", [] (CompPanel& p) { p.onDuckShape (0); } },
    };

    for (const auto& [name, act] : cases)
    {
        SCOPED_TRACE (name);
        act (panel());
        EXPECT_TRUE (host.events.empty());
    }

    // A preset reached through an earlier preset is recognised as current too.
    panel().onRatioPreset (10.0f);
    host.events.clear();
    panel().onRatioPreset (10.0f);
    EXPECT_TRUE (host.events.empty());
}

TEST_F (TampEditorTest, AKnobDragIsOneGestureAndResetWritesTheDefault)
{
    openEditor();
    HostRecorder host (processor);

    // The panel's own user path: press, drag values, release.
    panel().onGestureBegin (CompPanel::thresholdSlot);
    panel().setSlotFromUser (CompPanel::thresholdSlot, 0.25f); // -60 + 0.25 * 60
    panel().setSlotFromUser (CompPanel::thresholdSlot, 0.5f);
    panel().onGestureEnd (CompPanel::thresholdSlot);

    EXPECT_FLOAT_EQ (value (id::threshold), -30.0f);
    EXPECT_EQ (host.events,
               (std::vector<std::string> { "begin threshold", "set threshold", "set threshold", "end threshold" }));
    EXPECT_EQ (state().slot (CompPanel::thresholdSlot).text, "-30.0 dB");

    host.events.clear();
    panel().onResetSlot (CompPanel::thresholdSlot);
    EXPECT_FLOAT_EQ (value (id::threshold), -18.0f);
    EXPECT_EQ (host.events, HostRecorder::completeGesture ("threshold"));

    // The setup view's slots go to their own parameters.
    panel().onGestureBegin (CompPanel::lookaheadSlot);
    panel().onSlotChange (CompPanel::lookaheadSlot, 0.25f);
    panel().onGestureEnd (CompPanel::lookaheadSlot);
    EXPECT_FLOAT_EQ (value (id::lookahead), 5.0f);
    EXPECT_EQ (state().slot (CompPanel::lookaheadSlot).text, "5.0 ms");
}

TEST_F (TampEditorTest, SoftKneeRemembersTheLastKneeAboveZero)
{
    setParameter (id::knee, 0.0f);
    openEditor();

    // No knee above 0.05 dB seen yet: switching on restores 6 dB.
    panel().onSoftKnee (true);
    EXPECT_FLOAT_EQ (value (id::knee), 6.0f);

    setParameter (id::knee, 12.0f);
    panel().onSoftKnee (false);
    EXPECT_FLOAT_EQ (value (id::knee), 0.0f);
    EXPECT_FALSE (state().softKnee());
    panel().onSoftKnee (true);
    EXPECT_FLOAT_EQ (value (id::knee), 12.0f);
    EXPECT_TRUE (state().softKnee());

    // A hard knee from the host leaves the memory alone.
    setParameter (id::knee, 0.0f);
    EXPECT_FLOAT_EQ (access->softKneeMemoryDb(), 12.0f);
    panel().onSoftKnee (true);
    EXPECT_FLOAT_EQ (value (id::knee), 12.0f);
}

TEST_F (TampEditorTest, ModeStepsWrapAround)
{
    openEditor();

    const struct
    {
        float from;
        int step;
        float to;
    } cases[] = { { 0.0f, -1, 4.0f }, { 4.0f, 1, 0.0f }, { 1.0f, 1, 2.0f }, { 3.0f, -1, 2.0f }, { 6.0f, -1, 4.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.from);
        setParameter (id::mode, c.from);
        panel().onModeStep (c.step);
        EXPECT_FLOAT_EQ (value (id::mode), c.to);
    }
}

//==============================================================================
// Parameter to panel.

TEST_F (TampEditorTest, HostChangesReachThePanel)
{
    openEditor();

    setParameter (id::mode, 0.0f);
    EXPECT_EQ (state().modeIndex(), 0);
    EXPECT_EQ (state().modeName(), "CLEAN");
    EXPECT_TRUE (state().detectorSelectable());

    setParameter (id::mode, 6.0f); // reserved: shown as CLEAN
    EXPECT_EQ (state().modeIndex(), 0);
    EXPECT_EQ (state().modeName(), "CLEAN");
    EXPECT_EQ (access->currentMode(), 0);

    setParameter (id::mode, 4.0f);
    EXPECT_EQ (state().modeName(), "VARI-MU");
    EXPECT_FALSE (state().detectorSelectable());
    EXPECT_FLOAT_EQ (state().effectiveThresholdDb(),
                     static_cast<float> (tamp::effectiveCurve (4, -18.0, 4.0, 6.0).thresholdDb));

    setParameter (id::ratio, 20.0f);
    EXPECT_FLOAT_EQ (state().curveRatio(), 20.0f);
    EXPECT_EQ (state().slot (CompPanel::ratioSlot).text, "20.0:1");
    EXPECT_FLOAT_EQ (state().effectiveThresholdDb(),
                     static_cast<float> (tamp::effectiveCurve (4, -18.0, 20.0, 6.0).thresholdDb));

    setParameter (id::threshold, -40.0f);
    EXPECT_FLOAT_EQ (state().slot (CompPanel::thresholdSlot).value, 20.0f / 60.0f);
    EXPECT_FLOAT_EQ (state().effectiveThresholdDb(),
                     static_cast<float> (tamp::effectiveCurve (4, -40.0, 20.0, 6.0).thresholdDb));

    setParameter (id::duckdepth, 40.0f);
    EXPECT_EQ (state().slot (CompPanel::duckDepthSlot).text, "40%");
    setParameter (id::schpf, 120.0f);
    EXPECT_EQ (state().slot (CompPanel::scHpfSlot).text, "120 Hz");

    setParameter (id::autoMakeup, 1.0f);
    EXPECT_TRUE (state().autoMakeup());
    setParameter (id::rms, 1.0f);
    EXPECT_TRUE (state().rmsDetect());
    setParameter (id::oversampling, 2.0f);
    EXPECT_TRUE (state().highQuality());
    setParameter (id::oversampling, 0.0f);
    EXPECT_FALSE (state().highQuality());
    setParameter (id::bypass, 1.0f);
    EXPECT_FALSE (state().active());

    setParameter (id::extkey, 1.0f);
    EXPECT_TRUE (state().externalKey());
    EXPECT_FALSE (state().keyPresent());

    setParameter (id::duck, 1.0f);
    setParameter (id::duckrate, 2.0f);
    setParameter (id::duckshape, 3.0f);
    EXPECT_TRUE (state().duckEnabled());
    EXPECT_EQ (state().duckRate(), 2);
    EXPECT_EQ (state().duckShape(), 3);
    setParameter (id::duckshape, 5.0f);
    EXPECT_EQ (state().duckShape(), 0);
    EXPECT_EQ (state().duckRate(), 2);
}

TEST_F (TampEditorTest, AChangeFromAnotherThreadArrivesThroughTheMessageQueue)
{
    openEditor();

    std::thread automation (
        [this] { parameter (id::ratio).setValueNotifyingHost (parameter (id::ratio).convertTo0to1 (8.0f)); });
    automation.join();
    EXPECT_EQ (state().slot (CompPanel::ratioSlot).text, "4.0:1"); // not yet: the update is queued

    for (int i = 0; i < 1000 && state().slot (CompPanel::ratioSlot).text != "8.0:1"; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    EXPECT_EQ (state().slot (CompPanel::ratioSlot).text, "8.0:1");
    EXPECT_FLOAT_EQ (state().curveRatio(), 8.0f);
}

TEST_F (TampEditorTest, AttackAndReleaseShowWhatTheModeDoesWithThem)
{
    openEditor();

    const juce::String micro = juce::String::fromUTF8 ("\xc2\xb5");
    const struct
    {
        float mode;
        float attackMs;
        juce::String text;
    } attacks[] = {
        { 2.0f, 10.0f, "833 " + micro + "s" }, // 0.02 * (10 / 0.02)^0.6 = 0.8326 ms
        { 3.0f, 1.0f, "3.16 ms" }, // 10 * sqrt (1 / 10)
        { 3.0f, 250.0f, "50.0 ms" }, // 10 * sqrt (25)
        { 1.0f, 10.0f, "10.0 ms" },
        { 0.0f, 0.5f, "500 " + micro + "s" },
    };

    for (const auto& a : attacks)
    {
        SCOPED_TRACE (a.text);
        setParameter (id::mode, a.mode);
        setParameter (id::attack, a.attackMs);
        EXPECT_EQ (state().slot (CompPanel::attackSlot).text, a.text);
        EXPECT_FLOAT_EQ (state().slot (CompPanel::attackSlot).value, parameter (id::attack).getValue());
    }

    // The attack text follows a mode change without an attack change.
    setParameter (id::attack, 10.0f);
    setParameter (id::mode, 2.0f);
    EXPECT_EQ (state().slot (CompPanel::attackSlot).text, "833 " + micro + "s");

    // Automatic release replaces the time only in BUS mode.
    setParameter (id::release, 120.0f);
    setParameter (id::mode, 1.0f);
    EXPECT_EQ (state().slot (CompPanel::releaseSlot).text, "120 ms");
    setParameter (id::autorelease, 1.0f);
    EXPECT_EQ (state().slot (CompPanel::releaseSlot).text, "AUTO");
    EXPECT_TRUE (state().autoRelease());
    setParameter (id::release, 500.0f);
    EXPECT_EQ (state().slot (CompPanel::releaseSlot).text, "AUTO");
    EXPECT_FLOAT_EQ (state().slot (CompPanel::releaseSlot).value, parameter (id::release).getValue());
    setParameter (id::mode, 3.0f);
    EXPECT_EQ (state().slot (CompPanel::releaseSlot).text, "500 ms");
    setParameter (id::mode, 1.0f);
    EXPECT_EQ (state().slot (CompPanel::releaseSlot).text, "AUTO");
    setParameter (id::autorelease, 0.0f);
    EXPECT_EQ (state().slot (CompPanel::releaseSlot).text, "500 ms");
}

//==============================================================================
// Window size and drawer.

TEST_F (TampEditorTest, WindowSizeAndLimitsFollowTheDrawer)
{
    auto& e = openEditor();
    auto* limits = e.getConstrainer();
    ASSERT_NE (limits, nullptr);

    EXPECT_EQ (e.getWidth(), 1072);
    EXPECT_EQ (e.getHeight(), 272);
    EXPECT_EQ (limits->getMinimumWidth(), 804);
    EXPECT_EQ (limits->getMinimumHeight(), 204); // 804 * 272 / 1072
    EXPECT_EQ (limits->getMaximumWidth(), 2144);
    EXPECT_EQ (limits->getMaximumHeight(), 544);
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1072.0 / 272.0);
    EXPECT_EQ (access->drawerFitCountdown(), 0);

    panel().setDrawer (true, 0); // the user opens the drawer
    EXPECT_EQ (e.getHeight(), 452);
    EXPECT_EQ (limits->getMinimumHeight(), 339); // 804 * 452 / 1072
    EXPECT_EQ (limits->getMaximumHeight(), 904);
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1072.0 / 452.0);
    EXPECT_EQ (access->drawerFitCountdown(), 30);

    // The host scaled the window: the width stays, the height follows the aspect ratio.
    e.setSize (1608, 678);
    panel().setDrawer (false, 0);
    EXPECT_EQ (e.getWidth(), 1608);
    EXPECT_EQ (e.getHeight(), 408); // 1608 * 272 / 1072
    EXPECT_EQ (panel().getBounds(), e.getLocalBounds());
    EXPECT_EQ (access->drawerFitCountdown(), 0);

    // A page switch keeps the height and does not rearm the fit check.
    panel().setDrawer (true, 0);
    access->drawerFitCountdown() = 7;
    panel().setDrawer (true, 1);
    EXPECT_EQ (e.getHeight(), 678);
    EXPECT_EQ (access->drawerFitCountdown(), 7);
}

TEST_F (TampEditorTest, TheDrawerIsMirroredIntoTheProcessorAndBack)
{
    auto& e = openEditor();

    panel().setDrawer (true, 1);
    EXPECT_TRUE (processor.drawerOpen.load());
    EXPECT_EQ (processor.drawerPage.load(), 1);

    panel().setDrawer (false, 1);
    EXPECT_FALSE (processor.drawerOpen.load());

    // A project restored while the editor is open: the next timer tick shows its drawer.
    juce::MemoryBlock stored;
    {
        TampProcessor other;
        other.drawerOpen = true;
        other.drawerPage = 0;
        other.getStateInformation (stored);
    }
    processor.setStateInformation (stored.getData(), static_cast<int> (stored.getSize()));
    EXPECT_FALSE (panel().isDrawerOpen());

    access->tick (1000.0);
    EXPECT_TRUE (panel().isDrawerOpen());
    EXPECT_EQ (panel().getDrawerPage(), 0);
    EXPECT_EQ (e.getHeight(), 452);

    // Reopening the editor starts from the processor's drawer.
    closeEditor();
    EXPECT_EQ (openEditor().getHeight(), 452);
    EXPECT_TRUE (panel().isDrawerOpen());
}

TEST_F (TampEditorTest, ADrawerTheHostCannotShowIsClosedAfterThirtyTicks)
{
    juce::Component hostWindow;
    auto& e = openEditor();
    hostWindow.setSize (1072, 300); // crops the open editor at 300 rows
    hostWindow.addChildComponent (e);

    panel().setDrawer (true, 0);
    ASSERT_EQ (e.getHeight(), 452);

    for (int i = 0; i < 29; ++i)
        access->tick (1000.0 + i);
    EXPECT_TRUE (panel().isDrawerOpen());

    access->tick (1100.0);
    EXPECT_FALSE (panel().isDrawerOpen());
    EXPECT_FALSE (processor.drawerOpen.load());
    EXPECT_EQ (e.getHeight(), 272);

    // A window showing at least 407 design rows keeps the drawer.
    hostWindow.setSize (1072, 407);
    panel().setDrawer (true, 0);
    for (int i = 0; i < 30; ++i)
        access->tick (2000.0 + i);
    EXPECT_TRUE (panel().isDrawerOpen());
    EXPECT_EQ (e.getHeight(), 452);

    hostWindow.removeChildComponent (&e);
}

TEST_F (TampEditorTest, TheTimerFollowsTheSidechainBus)
{
    openEditor();
    setParameter (id::extkey, 1.0f);
    ASSERT_FALSE (state().keyPresent());

    processor.sidechainConnected = true;
    access->tick (1000.0);
    EXPECT_TRUE (state().keyPresent());
    EXPECT_TRUE (state().externalKey());

    processor.sidechainConnected = false;
    access->tick (1033.0);
    EXPECT_FALSE (state().keyPresent());
}

//==============================================================================
// Display ticks.

TEST_F (TampEditorTest, MetersHoldThroughAStallAndFallOnceItIsStale)
{
    openEditor();
    auto& feed = processor.displayFeed;

    countBlock();
    feed.inputPeakLeftDb = -6.0f;
    feed.gainReductionDb = 4.0f;
    feed.duckPhase = 0.25f;
    feed.duckSynced = true;
    access->advance (0.05);
    EXPECT_FLOAT_EQ (state().inLeft().value, -6.0f);
    EXPECT_FLOAT_EQ (feed.inputPeakLeftDb.load(), -100.0f); // taken
    EXPECT_FLOAT_EQ (feed.gainReductionDb.load(), 0.0f);
    EXPECT_FLOAT_EQ (state().duckPhase(), 0.25f);
    EXPECT_TRUE (state().duckSynced());

    // No new block: the last snapshot is shown again and the feed is left alone.
    feed.inputPeakLeftDb = -50.0f;
    access->advance (0.1);
    access->advance (0.07); // 0.17 s: not yet above the timeout
    EXPECT_FLOAT_EQ (state().inLeft().value, -6.0f);
    EXPECT_FLOAT_EQ (feed.inputPeakLeftDb.load(), -50.0f);
    EXPECT_TRUE (state().duckSynced());

    access->advance (0.03); // stale: the feed is read, the playhead is no longer synced
    EXPECT_FLOAT_EQ (feed.inputPeakLeftDb.load(), -100.0f);
    EXPECT_NEAR (state().inLeft().value, -6.0f - 42.0f * 0.03f, 1.0e-4f); // the -50 taken is lower
    EXPECT_FALSE (state().duckSynced());

    access->advance (0.1); // resting values now: the meter falls at 42 dB/s
    EXPECT_NEAR (state().inLeft().value, -6.0f - 42.0f * 0.13f, 1.0e-4f);

    // Audio resumes: fresh values at once and a synced playhead.
    countBlock();
    feed.inputPeakLeftDb = -3.0f;
    access->advance (0.05);
    EXPECT_FLOAT_EQ (state().inLeft().value, -3.0f);
    EXPECT_TRUE (state().duckSynced());
    EXPECT_FLOAT_EQ (access->stallSeconds(), 0.0f);
}

TEST_F (TampEditorTest, SlowDisplaysMoveOnlyTheMetersOnEveryOtherShortTick)
{
    openEditor();
    auto& feed = processor.displayFeed;
    for (int i = 0; i < 10; ++i)
        feed.keyHistory.push (-30.0f);

    const double shortTick = 1.0 / 64.0; // below 25 ms
    countBlock();
    feed.duckPhase = 0.5f;
    feed.inputPeakLeftDb = -12.0f;
    access->advance (shortTick);
    EXPECT_FLOAT_EQ (state().inLeft().value, -12.0f); // the meters move
    EXPECT_FLOAT_EQ (state().duckPhase(), 0.0f); // the rest waits
    EXPECT_EQ (feed.keyHistory.pending(), 10);

    access->advance (shortTick); // 31.25 ms of history: three 10 ms points
    EXPECT_FLOAT_EQ (state().duckPhase(), 0.5f);
    EXPECT_EQ (feed.keyHistory.pending(), 7);
    EXPECT_EQ (access->skippedTicks(), 0);

    // A long tick is never skipped.
    access->advance (1.0 / 32.0);
    EXPECT_EQ (feed.keyHistory.pending(), 4);

    // Fast displays do everything at every tick.
    access->fastRefresh() = true;
    access->advance (shortTick);
    EXPECT_EQ (feed.keyHistory.pending(), 3); // 1.5625 steps + the 0.25 left over
    EXPECT_EQ (access->skippedTicks(), 0);
}

TEST_F (TampEditorTest, AHistoryBacklogIsCutTo25PointsAtOnce)
{
    openEditor();
    auto& ring = processor.displayFeed.keyHistory;
    for (int i = 0; i < 100; ++i)
        ring.push (-60.0f + 0.5f * static_cast<float> (i));

    access->fastRefresh() = true;
    access->advance (1.0 / 256.0); // less than one 10 ms step of its own

    EXPECT_EQ (ring.pending(), 25);
    EXPECT_FLOAT_EQ (state().keyPeakHeld(), -60.0f + 0.5f * 74.0f); // the oldest 75 went to the panel

    // From there on one point per 10 ms.
    access->advance (0.0100001);
    EXPECT_EQ (ring.pending(), 24);
    EXPECT_FLOAT_EQ (state().keyPeakHeld(), -60.0f + 0.5f * 75.0f);
}

TEST_F (TampEditorTest, SilenceScrollsFromTheSixteenthEmptyStep)
{
    openEditor();
    auto& ring = processor.displayFeed.keyHistory;
    access->fastRefresh() = true;
    const double step = 0.0100001; // exactly one 10 ms history step per tick here

    ring.push (-24.0f);
    access->advance (step);
    EXPECT_EQ (state().keyColumnWrite(), 1);
    EXPECT_FLOAT_EQ (state().keyColumns()[0], -24.0f);

    for (int i = 1; i <= 15; ++i)
        access->advance (step);
    EXPECT_EQ (access->historyUnderruns(), 15);
    EXPECT_EQ (state().keyColumnWrite(), 1); // 150 ms without data: the graph waits

    access->advance (step);
    EXPECT_EQ (state().keyColumnWrite(), 2);
    EXPECT_FLOAT_EQ (state().keyColumns()[1], -100.0f);
    access->advance (step);
    EXPECT_EQ (state().keyColumnWrite(), 3);

    // Data again: it is shown at once and the count of empty steps starts over.
    ring.push (-12.0f);
    access->advance (step);
    EXPECT_EQ (state().keyColumnWrite(), 4);
    EXPECT_FLOAT_EQ (state().keyColumns()[3], -12.0f);
    EXPECT_EQ (access->historyUnderruns(), 0);
    access->advance (step);
    EXPECT_EQ (state().keyColumnWrite(), 4);
}

TEST_F (TampEditorTest, VerticalBlanksAreHandledAtMostEvery14AndAHalfMilliseconds)
{
    openEditor();
    // No blocks arrive, so the stall time adds up exactly the steps that reached advanceDisplay.

    access->vblank (10.0, 1000.0); // first blank: step clamped to 0.1 s
    EXPECT_FLOAT_EQ (access->stallSeconds(), 0.1f);
    EXPECT_FALSE (access->fastRefresh());

    access->vblank (10.008, 1008.0); // 8 ms later: a fast display, but too soon to handle
    EXPECT_TRUE (access->fastRefresh());
    EXPECT_FLOAT_EQ (access->stallSeconds(), 0.1f);
    EXPECT_DOUBLE_EQ (access->lastTickWallMs(), 1000.0);

    access->vblank (10.016, 1016.0); // 16 ms after the handled one
    EXPECT_TRUE (access->fastRefresh());
    EXPECT_FLOAT_EQ (access->stallSeconds(), 0.1f + 0.016f);
    EXPECT_DOUBLE_EQ (access->lastHandledVBlankSeconds(), 10.016);

    access->vblank (10.030, 1030.0); // 14 ms after the handled one
    EXPECT_FLOAT_EQ (access->stallSeconds(), 0.1f + 0.016f);
    access->vblank (10.031, 1031.0); // 15 ms after it: the step runs from the last tick
    EXPECT_FLOAT_EQ (access->stallSeconds(), 0.1f + 0.016f + 0.015f);

    // A 60 Hz display is not fast.
    access->vblank (10.048, 1048.0);
    EXPECT_FALSE (access->fastRefresh());

    // The timer does not tick while blanks arrive.
    const float before = access->stallSeconds();
    access->tick (1140.0); // 92 ms after the last blank
    EXPECT_FLOAT_EQ (access->stallSeconds(), before);
}

TEST_F (TampEditorTest, TheTimerTicksTheDisplayWhenBlanksStop)
{
    openEditor();

    access->vblank (5.0, 2000.0);
    const float afterBlank = access->stallSeconds();
    access->fastRefresh() = true;

    access->tick (2100.0); // exactly 100 ms: still waiting for blanks
    EXPECT_FLOAT_EQ (access->stallSeconds(), afterBlank);
    EXPECT_TRUE (access->fastRefresh());

    access->tick (2101.0);
    EXPECT_FLOAT_EQ (access->stallSeconds(), afterBlank + 0.1f); // 101 ms, clamped to 0.1 s
    EXPECT_FALSE (access->fastRefresh());
    EXPECT_DOUBLE_EQ (access->lastTickWallMs(), 2101.0);

    access->tick (2134.0);
    EXPECT_FLOAT_EQ (access->stallSeconds(), afterBlank + 0.1f + 0.033f);

    access->tick (2120.0); // the clock went back: no negative step
    EXPECT_FLOAT_EQ (access->stallSeconds(), afterBlank + 0.1f + 0.033f);
}

TEST_F (TampEditorTest, OnTheSimulatedClockOnlyItsStepsMoveTheDisplays)
{
    openEditor();
    editor->useSimulatedDisplayClock();
    auto& ring = processor.displayFeed.keyHistory;
    for (int i = 0; i < 20; ++i)
        ring.push (-30.0f);

    // The real timers no longer run: 150 ms of the message loop move nothing.
    state().readoutAge() = 0;
    const auto until = juce::Time::getMillisecondCounterHiRes() + 150.0;
    while (juce::Time::getMillisecondCounterHiRes() < until)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_FLOAT_EQ (access->stallSeconds(), 0.0f);
    EXPECT_EQ (state().readoutAge(), 0);
    EXPECT_EQ (ring.pending(), 20);

    // 100 ms of 60 Hz blanks: six display steps of 1/60 s and three 30 Hz ticks (33, 66, 99 ms)
    // of the panel's timer.
    for (int frame = 1; frame <= 6; ++frame)
        editor->stepDisplayClock (frame * 1000.0 / 60.0);
    EXPECT_NEAR (access->stallSeconds(), 0.1f, 1.0e-5f); // no blocks: the steps add up to 100 ms
    EXPECT_EQ (state().readoutAge(), 3);
    EXPECT_NEAR (ring.pending(), 10, 1) << "one 10 ms point per 10 ms";
}

TEST_F (TampEditorTest, ClosingTheEditorDetachesItFromTheParameters)
{
    openEditor();
    closeEditor();

    // Would reach a destroyed panel if an attachment were still listening.
    setParameter (id::mode, 3.0f);
    setParameter (id::threshold, -10.0f);
    EXPECT_FLOAT_EQ (value (id::threshold), -10.0f);

    openEditor();
    EXPECT_EQ (state().modeName(), "OPTO");
    EXPECT_EQ (state().slot (CompPanel::thresholdSlot).text, "-10.0 dB");
}
} // namespace
