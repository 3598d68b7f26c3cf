// The editor window: construction, the two-way parameter binding, window sizing and the timer.
// The display ticks are in TampEditorDisplay.cpp.

#include "editor/TampEditor.h"

#include "dsp/FeedbackCurve.h"
#include "dsp/Numeric.h"
#include "editor/EditorSizeLimits.h"
#include "editor/JuceCompat.h"
#include "params/ValueText.h"

#include <cmath>
#include <initializer_list>

namespace
{
// Shared bound for wrapping mode steps and for rejecting mode values out of range, which become
// mode 0.
constexpr int numModes = 5;
constexpr int busMode = 1;
constexpr int fetMode = 2;
constexpr int optoMode = 3;

constexpr double designWidth = 1072.0;
using tamp::editorsize::maximumWidth;
using tamp::editorsize::minimumWidth;
// The timer runs at 30 Hz, so 30 ticks put the fit check about one second after the resize that
// armed it.
constexpr int drawerFitTicks = 30;
constexpr int drawerFitToleranceUnits = 45; // rows a host may crop before the drawer is closed again

constexpr int displayTimerHz = 30;
constexpr double vblankTimeoutMs = 100.0;
constexpr float softKneeMinimumDb = 0.05f;
} // namespace

// The order matters: createAttachments fills the parameter and attachment arrays that the panel
// callbacks and the initial values index, and the first sizing needs the drawer state.
TampEditor::TampEditor (TampProcessor& owner) : juce::AudioProcessorEditor (owner), tampProcessor (owner)
{
    addAndMakeVisible (panel);

    createAttachments();
    installPanelCallbacks();

    // Read before the initial values go out, because the external key callback passes keyPresent
    // on to the panel together with its own switch.
    keyPresent = tampProcessor.sidechainConnected.load();
    sendInitialValues();
    panel.setDrawerState (tampProcessor.drawerOpen.load(), tampProcessor.drawerPage.load());

    setResizable (true, true);
    // The width is still 0 here, so the window opens at the design width: 1072 by 272 with the
    // drawer closed, 1072 by 452 with it open.
    applyEditorSize();

    // Points written while no editor was open are old news.
    tampProcessor.displayFeed.keyHistory.discardPending();

    startTimerHz (displayTimerHz);
    // Both clocks are passed on: the blank's own timestamp measures the spacing of blanks, while
    // the wall clock is shared with the timer to detect missing blanks and to size display steps.
    vblank = tamp::compat::makeVBlankAttachment (
        this, [this] (double timestampSeconds)
        { handleVBlank (timestampSeconds, juce::Time::getMillisecondCounterHiRes()); });
}

// Members go in reverse order: the vertical-blank attachment first, so no tick can reach a
// half-destroyed editor, then the attachments, which stop parameter callbacks into the panel.
TampEditor::~TampEditor() = default;

void TampEditor::resized() { panel.setBounds (getLocalBounds()); }

//==============================================================================
void TampEditor::createAttachments()
{
    auto& state = tampProcessor.valueTreeState;

    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto* parameter = state.getParameter (slotParameterIds[slot]);
        jassert (parameter != nullptr);
        slotParameters[static_cast<size_t> (slot)] = parameter;
        // The callback ignores the value it is given; refreshSlot reads the parameter again, since
        // the panel needs the normalised value and the text.
        slotAttachments[static_cast<size_t> (slot)] = std::make_unique<juce::ParameterAttachment> (
            *parameter,
            [this, slot] (float)
            {
                refreshSlot (slot);

                // These three slots also define the transfer curve, so a change to one of them
                // must redraw the curve and recompute the threshold in effect.
                if (slot == CompPanel::thresholdSlot || slot == CompPanel::ratioSlot || slot == CompPanel::kneeSlot)
                {
                    refreshCurveShape();
                    refreshEffectiveThreshold();
                }
            },
            nullptr);
    }

    // The entries must stay in the order of the Discrete enum and discreteParameterIds, because
    // one index picks both the parameter and its callback below.
    const std::function<void (float)> callbacks[numDiscrete] = {
        [this] (float v) { modeChanged (v); },
        [this] (float v) { panel.setAutoMakeup (v > 0.5f); },
        [this] (float v)
        {
            // Stored before refreshSlot runs, which reads this flag to decide whether the release
            // slot shows a time or the auto release text.
            autoReleaseOn = v > 0.5f;
            panel.setAutoRelease (autoReleaseOn);
            refreshSlot (CompPanel::releaseSlot);
        },
        [this] (float v) { panel.setRmsDetect (v > 0.5f); },
        [this] (float v)
        {
            extKeyOn = v > 0.5f;
            panel.setSidechainState (extKeyOn, keyPresent);
        },
        [this] (float v) { panel.setHighQuality (tamp::nearest (v) > 0); },
        [this] (float v) { panel.setActive (v < 0.5f); },
        [this] (float v)
        {
            duckOn = v > 0.5f;
            duckChanged();
        },
        [this] (float v)
        {
            duckRateIndex = tamp::nearest (v);
            duckChanged();
        },
        [this] (float v)
        {
            duckShapeIndex = tamp::nearest (v);
            duckChanged();
        },
    };

    for (int i = 0; i < numDiscrete; ++i)
    {
        auto* parameter = state.getParameter (discreteParameterIds[i]);
        jassert (parameter != nullptr);
        discreteAttachments[static_cast<size_t> (i)] =
            std::make_unique<juce::ParameterAttachment> (*parameter, callbacks[i], nullptr);
    }
}

void TampEditor::installPanelCallbacks()
{
    // The attachment arrays are indexed without a range check, so slot numbers coming from the
    // panel are tested here first.
    const auto isSlot = [] (int slot) { return slot >= 0 && slot < numSlots; };

    panel.onGestureBegin = [this, isSlot] (int slot)
    {
        if (isSlot (slot))
            slotAttachment (slot).beginGesture();
    };
    panel.onSlotChange = [this, isSlot] (int slot, float normalisedValue)
    {
        // The panel works in 0..1 but the attachment expects real units, hence the conversion. The
        // value belongs to the gesture opened by onGestureBegin and closed by onGestureEnd.
        if (isSlot (slot))
            slotAttachment (slot).setValueAsPartOfGesture (
                slotParameters[static_cast<size_t> (slot)]->convertFrom0to1 (normalisedValue));
    };
    panel.onGestureEnd = [this, isSlot] (int slot)
    {
        if (isSlot (slot))
            slotAttachment (slot).endGesture();
    };
    panel.onResetSlot = [this, isSlot] (int slot)
    {
        if (! isSlot (slot))
            return;

        auto* parameter = slotParameters[static_cast<size_t> (slot)];
        // getDefaultValue is normalised as well, so it is converted too. A reset is a complete
        // gesture and needs no begin or end from the panel.
        slotAttachment (slot).setValueAsCompleteGesture (parameter->convertFrom0to1 (parameter->getDefaultValue()));
    };
    panel.onRatioPreset = [this] (float ratio)
    { slotAttachment (CompPanel::ratioSlot).setValueAsCompleteGesture (ratio); };
    // Switching off writes 0 dB, which refreshSlot does not remember, so switching on brings back
    // the last real knee: 9 dB, off, on gives 9 dB again. Before there is one, 6 dB is used.
    panel.onSoftKnee = [this] (bool on)
    { slotAttachment (CompPanel::kneeSlot).setValueAsCompleteGesture (on ? softKneeMemoryDb : 0.0f); };
    panel.onModeStep = [this] (int step)
    {
        // The remainder of a negative number is negative in C++, so numModes is added before the
        // second remainder: stepping -1 from mode 0 gives -1, then 4.
        const int mode = ((currentMode() + step) % numModes + numModes) % numModes;
        discreteAttachment (modeParam).setValueAsCompleteGesture (static_cast<float> (mode));
    };

    const auto writeSwitch = [this] (Discrete which, bool on)
    { discreteAttachment (which).setValueAsCompleteGesture (on ? 1.0f : 0.0f); };

    panel.onHighQuality = [writeSwitch] (bool on) { writeSwitch (oversamplingParam, on); };
    panel.onAutoMakeup = [writeSwitch] (bool on) { writeSwitch (autoMakeupParam, on); };
    panel.onAutoRelease = [writeSwitch] (bool on) { writeSwitch (autoReleaseParam, on); };
    panel.onRmsDetect = [writeSwitch] (bool on) { writeSwitch (rmsParam, on); };
    panel.onExternalKey = [writeSwitch] (bool on) { writeSwitch (extKeyParam, on); };
    // The parameter means bypass while the panel switch means active, so the value is inverted
    // here and again in the parameter's callback.
    panel.onActive = [writeSwitch] (bool on) { writeSwitch (bypassParam, ! on); };
    panel.onDuck = [writeSwitch] (bool on) { writeSwitch (duckParam, on); };
    panel.onDuckRate = [this] (int index)
    { discreteAttachment (duckRateParam).setValueAsCompleteGesture (static_cast<float> (index)); };
    panel.onDuckShape = [this] (int index)
    { discreteAttachment (duckShapeParam).setValueAsCompleteGesture (static_cast<float> (index)); };

    // The processor's copy must be updated too, or the next tick would see a difference and set
    // the panel back. The size follows panel.isDrawerOpen(), not the argument, so the panel must
    // hold its new state before calling this.
    panel.onDrawerChange = [this] (bool open, int page)
    {
        tampProcessor.drawerOpen.exchange (open);
        tampProcessor.drawerPage.exchange (page);
        applyEditorSize();
    };
}

void TampEditor::sendInitialValues()
{
    // The mode goes first: the attack and release texts depend on it.
    discreteAttachment (modeParam).sendInitialUpdate();

    for (auto& attachment : slotAttachments)
        attachment->sendInitialUpdate();

    for (auto which : { autoMakeupParam, autoReleaseParam, extKeyParam, oversamplingParam, bypassParam, duckParam,
                        duckRateParam, duckShapeParam })
        discreteAttachment (which).sendInitialUpdate();

    // The rms switch is not in the list above; its raw value goes straight to the panel, with the
    // same 0.5 limit as its callback.
    panel.setRmsDetect (tampProcessor.valueTreeState.getRawParameterValue (tamp::params::id::rms)->load() > 0.5f);
}

//==============================================================================
void TampEditor::modeChanged (float value)
{
    const int rounded = tamp::nearest (value);
    const int mode = rounded >= 0 && rounded < numModes ? rounded : 0;

    // The last argument is true for mode 0 alone, which is also where values out of range end up.
    panel.setMode (mode, tamp::params::modeText (mode), mode == 0);
    refreshSlot (CompPanel::attackSlot);
    refreshSlot (CompPanel::releaseSlot);
    refreshEffectiveThreshold();
}

void TampEditor::duckChanged()
{
    // Out of range values are treated differently: a shape of 7 falls back to 0, while a rate of 7
    // is clamped to 3.
    const int shape = duckShapeIndex >= 0 && duckShapeIndex <= 4 ? duckShapeIndex : 0;
    panel.setDuckState (duckOn, tamp::clampValue (duckRateIndex, 0, 3), shape);
}

int TampEditor::currentMode() const
{
    const auto* parameter = tampProcessor.valueTreeState.getParameter (tamp::params::id::mode);
    const int mode = tamp::nearest (parameter->convertFrom0to1 (parameter->getValue()));
    return mode >= 0 && mode < numModes ? mode : 0;
}

float TampEditor::denormalisedValue (int slot) const
{
    const auto* parameter = slotParameters[static_cast<size_t> (slot)];
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Each slot sends its true normalised value, so the knob position matches the parameter; the
// special cases below replace just the text or remember the knee.
void TampEditor::refreshSlot (int slot)
{
    const auto* parameter = slotParameters[static_cast<size_t> (slot)];
    const float normalised = parameter->getValue();
    auto text = parameter->getText (normalised, 0);

    if (slot == CompPanel::attackSlot)
    {
        // The slow characters stretch the attack the knob sets; show the time they really use.
        const double attackMs = parameter->convertFrom0to1 (normalised);
        // In mode 2 a 2 ms attack shows as 0.02 × 100^0.6, about 0.32 ms. Mode 3 pulls times
        // towards 10 ms: 2.5 ms shows as 5 ms and 40 ms as 20 ms. Other modes show the set time.
        const int mode = currentMode();
        double shownMs = attackMs;

        if (mode == fetMode)
            shownMs = 0.02 * std::pow (attackMs / 0.02, 0.6);
        else if (mode == optoMode)
            shownMs = 10.0 * std::sqrt (attackMs / 10.0);

        text = tamp::params::formatMilliseconds (shownMs);
    }
    else if (slot == CompPanel::releaseSlot)
    {
        // The text depends on both the switch and the mode, so a change to either has to refresh
        // this slot.
        if (autoReleaseOn && currentMode() == busMode)
            text = CompPanel::autoReleaseText;
    }
    else if (slot == CompPanel::kneeSlot)
    {
        const float kneeDb = parameter->convertFrom0to1 (normalised);

        // Runs for each knee change, whether it comes from the panel or the host. Values up to
        // 0.05 dB count as off and leave the memory alone.
        if (kneeDb > softKneeMinimumDb)
            softKneeMemoryDb = kneeDb;
    }

    panel.setSlot (slot, normalised, text);
}

void TampEditor::refreshCurveShape()
{
    panel.setCurveShape (denormalisedValue (CompPanel::ratioSlot), denormalisedValue (CompPanel::kneeSlot));
}

void TampEditor::refreshEffectiveThreshold()
{
    // The result depends on the mode as well as on the three curve slots, so modeChanged and those
    // slots' callbacks both lead here.
    const auto curve =
        tamp::effectiveCurve (currentMode(), denormalisedValue (CompPanel::thresholdSlot),
                              denormalisedValue (CompPanel::ratioSlot), denormalisedValue (CompPanel::kneeSlot));
    panel.setEffectiveThreshold (static_cast<float> (curve.thresholdDb));
}

//==============================================================================
void TampEditor::applyEditorSize()
{
    const int designHeight = panel.isDrawerOpen() ? openHeight : closedHeight;
    const double aspect = designWidth / designHeight;
    // The current width is kept, so opening or closing the drawer changes just the height.
    const int width = getWidth() > 0 ? getWidth() : static_cast<int> (designWidth);

    if (auto* limits = getConstrainer())
    {
        limits->setFixedAspectRatio (aspect);
        // The height limits are derived from the width limits with the same aspect ratio, so the
        // smallest and largest windows keep the panel's proportions.
        limits->setSizeLimits (minimumWidth, tamp::nearest (minimumWidth / aspect), maximumWidth,
                               tamp::nearest (maximumWidth / aspect));
    }

    const int previousHeight = getHeight();
    setSize (width, tamp::nearest (width / aspect));

    // An unchanged height leaves a running countdown alone; closing the drawer sets it to 0, which
    // cancels the check.
    if (getHeight() != previousHeight)
        drawerFitCountdown = panel.isDrawerOpen() ? drawerFitTicks : 0;
}

void TampEditor::checkDrawerFit()
{
    int visibleHeight = getHeight();

    // The parent's area is converted to editor coordinates and cut to the editor's bounds, leaving
    // the height that shows. Without a parent the full height counts.
    if (auto* parent = getParentComponent())
        visibleHeight = getLocalArea (parent, parent->getLocalBounds()).getIntersection (getLocalBounds()).getHeight();

    // Scales 452 - 45 = 407 design units to the current width: 407 pixels must be visible at width
    // 1072, 203.5 at width 536.
    const double neededHeight = (openHeight - drawerFitToleranceUnits) * getWidth() / designWidth;

    if (neededHeight > visibleHeight)
    {
        // The processor's flag is cleared along with the panel's state; otherwise the next tick
        // would open the drawer again.
        tampProcessor.drawerOpen.exchange (false);
        panel.setDrawerState (false, panel.getDrawerPage());
        applyEditorSize();
    }
}

//==============================================================================
void TampEditor::timerCallback() { tick (juce::Time::getMillisecondCounterHiRes()); }

void TampEditor::tick (double nowMs)
{
    // Fallback ticking while the screen sends no vertical blanks (hidden window, some hosts).
    if (nowMs - lastVBlankWallMs > vblankTimeoutMs)
    {
        // Fallback steps are usually about 33 ms, above the 25 ms limit in advanceDisplay, so they
        // also update the playhead and key history without skipping.
        fastRefresh = false;
        advanceDisplay (stepSecondsSince (lastTickWallMs, nowMs));
        // handleVBlank shares this time, so no interval is counted twice when ticking changes
        // between the timer and the blanks.
        lastTickWallMs = nowMs;
    }

    const bool present = tampProcessor.sidechainConnected.load();

    if (present != keyPresent)
    {
        keyPresent = present;
        panel.setSidechainState (extKeyOn, keyPresent);
    }

    // A restored state reaches an open editor this way; the processor never calls the editor.
    const bool open = tampProcessor.drawerOpen.load();
    const int page = tamp::clampValue (tampProcessor.drawerPage.load(), 0, 1);

    // Comparing first keeps the window from being resized on each tick; only a real difference
    // reaches the panel.
    if (open != panel.isDrawerOpen() || page != panel.getDrawerPage())
    {
        panel.setDrawerState (open, page);
        applyEditorSize();
    }

    if (drawerFitCountdown > 0)
    {
        --drawerFitCountdown;

        // Runs once, on the tick that brings the countdown to 0, and not if the drawer has been
        // closed by then.
        if (drawerFitCountdown == 0 && panel.isDrawerOpen())
            checkDrawerFit();
    }
}
