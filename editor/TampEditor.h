#pragma once

#include "dsp/DisplayFeed.h"
#include "editor/CompPanel.h"
#include "params/ParameterIds.h"
#include "plugin/TampProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

struct TampEditorTestAccess;

/** The plug-in's editor window: one CompPanel that fills it, bound to the parameters in both
    directions, sized at a fixed aspect ratio that follows the drawer, and feeding the panel's
    live displays from the processor's display feed once per screen refresh. Message thread. */
class TampEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit TampEditor (TampProcessor& owner);
    ~TampEditor() override;

    /** Gives the panel the whole editor. Message thread. */
    void resized() override;

    /** For off-screen pictures that must come out the same on every run: stops the editor's
        timer, its vertical-blank attachment and the panel's timer, so that the displays move only
        through stepDisplayClock. Hosts never call this. Message thread. */
    void useSimulatedDisplayClock();
    /** With the simulated clock: the 30 Hz timer ticks of the editor and the panel due by nowMs,
        then a vertical blank at nowMs (ms of the caller's clock, starting at 0 and rising).
        Message thread. */
    void stepDisplayClock (double nowMs);

    static constexpr int numSlots = CompPanel::numSlots;

    /** Parameter IDs of the panel's slots, in slot order. */
    static constexpr const char* slotParameterIds[numSlots] = {
        tamp::params::id::threshold, tamp::params::id::ratio,     tamp::params::id::attack, tamp::params::id::release,
        tamp::params::id::knee,      tamp::params::id::makeup,    tamp::params::id::mix,    tamp::params::id::schpf,
        tamp::params::id::colour,    tamp::params::id::lookahead, tamp::params::id::hold,   tamp::params::id::range,
        tamp::params::id::duckdepth, tamp::params::id::ducklength
    };

    /** Parameters bound to the panel's switches and selectors, in attachment order. */
    enum Discrete
    {
        modeParam,
        autoMakeupParam,
        autoReleaseParam,
        rmsParam,
        extKeyParam,
        oversamplingParam,
        bypassParam,
        duckParam,
        duckRateParam,
        duckShapeParam,
        numDiscrete
    };

    static constexpr const char* discreteParameterIds[numDiscrete] = {
        tamp::params::id::mode,     tamp::params::id::autoMakeup, tamp::params::id::autorelease,
        tamp::params::id::rms,      tamp::params::id::extkey,     tamp::params::id::oversampling,
        tamp::params::id::bypass,   tamp::params::id::duck,       tamp::params::id::duckrate,
        tamp::params::id::duckshape
    };

    static constexpr int closedHeight = 272; // design units
    static constexpr int openHeight = 452; // design units

private:
    friend struct TampEditorTestAccess;

    /** 30 Hz: fallback display ticks, key presence, drawer mirroring and the drawer fit check. */
    void timerCallback() override;
    /** The timer's work with the wall clock reading nowMs (ms). */
    void tick (double nowMs);
    /** A vertical blank at timestampSeconds (s), seen at wall-clock time nowMs (ms). */
    void handleVBlank (double timestampSeconds, double nowMs);
    /** One display tick of dtSeconds (s, 0..0.1): meters, duck playhead and key history. */
    void advanceDisplay (double dtSeconds);
    /** Wall-clock time from lastMs to nowMs (ms) as a display step in seconds, 0..0.1. */
    static double stepSecondsSince (double lastMs, double nowMs);
    /** Takes the oldest key-history point into keyPeakDb; false when the ring is empty. */
    bool takeKeyPoint (float& keyPeakDb) noexcept;

    /** Window size, aspect ratio and limits for the panel's drawer state. */
    void applyEditorSize();
    /** Closes a drawer that the host window cannot show. */
    void checkDrawerFit();
    /** The "mode" parameter as 0..4; anything outside gives 0. */
    int currentMode() const;
    /** Sends a slot's normalised value and display text to the panel. */
    void refreshSlot (int slot);
    /** Sends the threshold the current mode really uses (dB) to the panel. */
    void refreshEffectiveThreshold();
    /** Sends ratio and knee of the transfer curve to the panel. */
    void refreshCurveShape();
    float denormalisedValue (int slot) const;

    void createAttachments();
    void installPanelCallbacks();
    void sendInitialValues();
    void modeChanged (float value);
    void duckChanged();

    juce::ParameterAttachment& slotAttachment (int slot) { return *slotAttachments[static_cast<size_t> (slot)]; }
    juce::ParameterAttachment& discreteAttachment (Discrete which)
    {
        return *discreteAttachments[static_cast<size_t> (which)];
    }

    //==============================================================================
    TampProcessor& tampProcessor;
    CompPanel panel;
    std::array<juce::RangedAudioParameter*, numSlots> slotParameters {};
    std::array<std::unique_ptr<juce::ParameterAttachment>, numSlots> slotAttachments;
    // Array elements are destroyed last to first, so "duckshape" is released first and "mode" last.
    std::array<std::unique_ptr<juce::ParameterAttachment>, numDiscrete> discreteAttachments;

    bool extKeyOn = false;
    bool keyPresent = false;
    bool autoReleaseOn = false;
    bool duckOn = false;
    int duckRateIndex = 1;
    int duckShapeIndex = 0;
    float softKneeMemoryDb = 6.0f; // last knee above 0.05 dB

    tamp::DisplayFeed::Snapshot feedSnapshot;
    int32_t lastBlockCounter = 0;
    float stallSeconds = 0.0f;

    double lastVBlankSeconds = 0.0, lastHandledVBlankSeconds = 0.0; // vertical-blank timestamps, s
    double lastVBlankWallMs = 0.0, lastTickWallMs = 0.0; // wall clock, ms
    bool fastRefresh = false; // blanks less than 14.5 ms apart

    float pendingHistorySeconds = 0.0f; // time not yet turned into key-history steps
    double historyPhase = 0.0; // fractional count of 10 ms history steps
    int historyUnderruns = 0; // consecutive history steps that found the ring empty
    int skippedTicks = 0;
    int drawerFitCountdown = 0; // timer ticks until the drawer fit check
    double nextSimulatedTimerMs = 0.0; // the simulated clock's next 30 Hz tick, ms

    std::unique_ptr<juce::VBlankAttachment> vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TampEditor)
};
