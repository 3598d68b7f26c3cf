#pragma once

#include "PanelGeometry.h"
#include "PanelStatus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

struct PanelRenderer;
struct CompPanelTestAccess;

/** One continuous parameter shown by the panel. */
struct PanelSlot
{
    float value = 0.0f; // normalised 0..1
    juce::String text; // display text
};

/** A level meter channel with its falling value and peak-hold marker, dB. */
struct MeterChannel
{
    float value = -100.0f;
    float hold = -100.0f;
    int holdTicks = 0; // panel timer ticks the hold has stood above the value
};

/** The plug-in's whole user interface: controls, meters, header screen and drawer.

    The panel knows nothing of parameters: the editor pushes state in through the setters and the
    panel reports user actions through the callbacks. Everything runs on the message thread.
    Controls are laid out in design units (see PanelGeometry.h).
*/
class CompPanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int numSlots = 14;
    static constexpr int numKeyColumns = 800;

    /** The release slot's text while auto release stands in for the release time (a plain
        literal: the editor may still format texts while exit destroys statics). */
    static constexpr const char* autoReleaseText = "AUTO";

    // Slot order shared with the editor.
    enum Slot
    {
        thresholdSlot,
        ratioSlot,
        attackSlot,
        releaseSlot,
        kneeSlot,
        makeupSlot,
        mixSlot,
        scHpfSlot,
        colourSlot,
        lookaheadSlot,
        holdSlot,
        rangeSlot,
        duckDepthSlot,
        duckLengthSlot
    };

    //==============================================================================
    // User actions, installed by the editor; empty ones are skipped. Message thread.
    std::function<void (int slot)> onGestureBegin;
    std::function<void (int slot)> onGestureEnd;
    std::function<void (int slot)> onResetSlot;
    std::function<void (int slot, float normalisedValue)> onSlotChange;
    std::function<void (float ratio)> onRatioPreset;
    std::function<void (bool on)> onSoftKnee;
    std::function<void (bool on)> onAutoMakeup;
    std::function<void (bool on)> onRmsDetect;
    std::function<void (bool on)> onActive;
    std::function<void (bool on)> onAutoRelease;
    std::function<void (bool on)> onExternalKey;
    std::function<void (bool on)> onHighQuality;
    std::function<void (bool on)> onDuck;
    std::function<void (int step)> onModeStep; // -1 or +1
    std::function<void (int index)> onDuckRate; // 0..3
    std::function<void (int index)> onDuckShape; // 0..4
    std::function<void (bool open, int page)> onDrawerChange;

    CompPanel();
    ~CompPanel() override;

    //==============================================================================
    // Setters, called by the editor on the message thread; none of them calls back.

    /** Normalised value (clamped to 0..1) and display text of a slot. */
    void setSlot (int slot, float value, const juce::String& text);
    /** Denormalised ratio and knee width in dB of the transfer curve. */
    void setCurveShape (float ratio, float kneeDb);
    void setRmsDetect (bool on);
    /** Mode index 0..4, its display name, and whether the detector switch is selectable (CLEAN). */
    void setMode (int index, const juce::String& name, bool selectable);
    void setAutoMakeup (bool on);
    /** on = not bypassed. */
    void setActive (bool on);
    void setAutoRelease (bool on);
    /** External key selected, and whether the sidechain bus delivers channels. */
    void setSidechainState (bool external, bool present);
    void setHighQuality (bool on);
    /** Ducking on, rate index 0..3, shape index 0..4. */
    void setDuckState (bool enabled, int rate, int shape);
    /** Drawer state from outside (restored state); page clamped to 0..1. */
    void setDrawerState (bool open, int page);
    /** Threshold line of the key graph, dB. */
    void setEffectiveThreshold (float thresholdDb);
    /** Duck playhead: phase 0..1 in the duck cycle, and whether it is locked to the host. */
    void setDuckPlayhead (float phase, bool synced);
    /** One key-history point: key peak in dB covering stepSeconds of audio. */
    void pushKeyPeak (float keyPeakDb, double stepSeconds);
    /** One display tick: input and output peaks (dB), gain reduction (positive dB), step in seconds. */
    void updateMeters (float inputLeftDb, float inputRightDb, float outputLeftDb, float outputRightDb,
                       float gainReductionDb, float stepSeconds);

    //==============================================================================
    bool isDrawerOpen() const noexcept { return drawerOpen; }
    int getDrawerPage() const noexcept { return drawerPage; }
    /** Component width / 1072. */
    float getScale() const noexcept;

    //==============================================================================
    // Operations behind the mouse handlers (design units).
    using juce::Component::hitTest;
    /** The target at a design point. */
    PanelHit hitTest (juce::Point<float> designPoint) const;
    /** A value changed by the user: clamps, focuses the readout for slots 0..6, reports a change. */
    void setSlotFromUser (int slot, float value);
    /** A drawer change by the user; reports the resulting state through onDrawerChange. */
    void setDrawer (bool open, int page);
    /** Cursor and hover target for a design point. */
    void updateHover (juce::Point<float> designPoint);

    /** Status chips for the current state, built anew at each call. */
    tamp::StatusChipList statusChips() const;
    /** Drawer status line for the current state, built anew at each call. */
    tamp::DrawerStatusLine drawerStatusText() const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** 30 Hz: resize settle, key fade, throttled drawer repaints, peak holds, readout expiry. */
    void timerCallback() override;
    /** Stops the panel's own timer: the caller then calls timerCallback at 30 Hz of its own clock
        (off-screen pictures that must come out the same on every run). Message thread. */
    void stopOwnTimer() { stopTimer(); }

private:
    friend struct PanelRenderer;
    friend struct CompPanelTestAccess;

    juce::Point<float> toDesign (const juce::MouseEvent& e) const;
    void repaintDesignRect (juce::Rectangle<float> designRect);
    void markDrawerDirty (bool graph, bool readout);
    void releaseButton (PanelHit hit, juce::ModifierKeys mods, bool oddClick);
    void releaseSetupSwitch (int index);
    void setHoverTarget (PanelHit hit);
    tamp::StatusInputs statusInputs() const;
    float duckAttackFraction() const;

    //==============================================================================
    std::array<PanelSlot, numSlots> slots;

    float curveRatio = 4.0f;
    bool softKnee = true;
    bool autoMakeup = false;
    bool rmsDetect = false;
    bool active = true;
    bool autoRelease = false;
    bool externalKey = false;
    bool keyPresent = false;
    bool detectorSelectable = true;
    bool highQuality = true;
    bool setupView = false;
    int modeIndex = 1;
    juce::String modeName { "BUS" };
    int focusSlot = -1;

    MeterChannel inLeft, inRight, outLeft, outRight;

    float grFast = 0.0f;
    float grMarker = 0.0f;
    float grSmooth = 0.0f;
    float inPeakHeld = -100.0f;
    float outPeakHeld = -100.0f;
    float inPeakHoldTime = 0.0f; // seconds
    float outPeakHoldTime = 0.0f; // seconds

    bool drawerOpen = false;
    bool duckEnabled = false;
    bool duckSynced = false;
    int drawerPage = 0;
    int duckRate = 1;
    int duckShape = 0;
    float duckPhase = 0.0f;

    std::array<float, numKeyColumns> keyColumns;
    int keyColumnWrite = 0;
    double keyColumnPhase = 0.0;
    float keyColumnMax = -100.0f;
    float newestColumnDb = -100.0f; // the last column written
    int alikeColumns = numKeyColumns; // how many of the newest columns equal it (the history starts all alike)
    float keyPeakHeld = -100.0f;
    float keyPeakHoldTime = 0.0f; // seconds
    float effectiveThresholdDb = -18.0f;
    bool keyGraphDirty = false;
    bool keyReadoutDirty = false;
    int dirtyTicks = 0;
    float keyFade = 0.0f;

    HitKind pressKind = HitKind::None;
    int pressIndex = -1;
    HitKind hoverKind = HitKind::None;
    int hoverIndex = -1;
    float dragStartValue = 0.0f;
    float dragStartValue2 = 0.0f;
    float dragAccum = 0.0f; // pixels
    float wheelAccum = 0.0f;
    float padLastX = 0.0f; // pixels
    float padLastY = 0.0f; // pixels
    int readoutAge = 45; // timer ticks
    bool dragStarted = false;
    int resizeSettle = 0; // timer ticks
    juce::uint32 lastWheelMs = 0;

    juce::Image backgroundCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompPanel)
};
