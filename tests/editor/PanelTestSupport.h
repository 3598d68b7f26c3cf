/*
 * Lets tests drive a CompPanel without a window, a real mouse or a running timer. PanelRig owns
 * the panel, brings it to a settled state, then attaches a RepaintRecorder and logging callbacks,
 * so what they hold comes from the test's own actions. Mouse helpers build events from design
 * points and call the panel's handlers directly, and ticks() does the same for its timer. Results
 * are read from the call log, the recorded repaints or the private fields behind
 * CompPanelTestAccess.
 */
#pragma once

// Shared helpers for the CompPanel tests: private-state access, a repaint recorder and synthetic
// mouse events given in design units.

#include "editor/CompPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

/** Reads and writes the panel's private state. */
struct CompPanelTestAccess
{
    // Not owned, so the panel must outlive this object. The accessors return references to the
    // fields: a write through them runs no setter, callback or repaint.
    CompPanel& p;

    // The index must be a valid slot; the cast turns a negative one into a huge one.
    PanelSlot& slot (int i) { return p.slots[(size_t) i]; }
    float& curveRatio() { return p.curveRatio; }
    bool& softKnee() { return p.softKnee; }
    bool& autoMakeup() { return p.autoMakeup; }
    bool& rmsDetect() { return p.rmsDetect; }
    bool& active() { return p.active; }
    bool& autoRelease() { return p.autoRelease; }
    bool& externalKey() { return p.externalKey; }
    bool& keyPresent() { return p.keyPresent; }
    bool& detectorSelectable() { return p.detectorSelectable; }
    bool& highQuality() { return p.highQuality; }
    bool& setupView() { return p.setupView; }
    int& modeIndex() { return p.modeIndex; }
    juce::String& modeName() { return p.modeName; }
    int& focusSlot() { return p.focusSlot; }
    MeterChannel& inLeft() { return p.inLeft; }
    MeterChannel& inRight() { return p.inRight; }
    MeterChannel& outLeft() { return p.outLeft; }
    MeterChannel& outRight() { return p.outRight; }
    float& grFast() { return p.grFast; }
    float& grMarker() { return p.grMarker; }
    float& grSmooth() { return p.grSmooth; }
    float& inPeakHeld() { return p.inPeakHeld; }
    float& outPeakHeld() { return p.outPeakHeld; }
    bool& duckEnabled() { return p.duckEnabled; }
    bool& duckSynced() { return p.duckSynced; }
    int& duckRate() { return p.duckRate; }
    int& duckShape() { return p.duckShape; }
    float& duckPhase() { return p.duckPhase; }
    std::array<float, CompPanel::numKeyColumns>& keyColumns() { return p.keyColumns; }
    int& keyColumnWrite() { return p.keyColumnWrite; }
    double& keyColumnPhase() { return p.keyColumnPhase; }
    float& keyColumnMax() { return p.keyColumnMax; }
    float& keyPeakHeld() { return p.keyPeakHeld; }
    float& effectiveThresholdDb() { return p.effectiveThresholdDb; }
    bool& keyGraphDirty() { return p.keyGraphDirty; }
    bool& keyReadoutDirty() { return p.keyReadoutDirty; }
    int& dirtyTicks() { return p.dirtyTicks; }
    float& keyFade() { return p.keyFade; }
    HitKind& pressKind() { return p.pressKind; }
    int& pressIndex() { return p.pressIndex; }
    HitKind& hoverKind() { return p.hoverKind; }
    int& hoverIndex() { return p.hoverIndex; }
    int& readoutAge() { return p.readoutAge; }
    bool& dragStarted() { return p.dragStarted; }
    int& resizeSettle() { return p.resizeSettle; }
    juce::uint32& lastWheelMs() { return p.lastWheelMs; }
    juce::Image& backgroundCache() { return p.backgroundCache; }
};

namespace tamp::testing
{
/** Stands in for the panel's cached image and records what the panel asks to repaint. */
struct RepaintRecorder : juce::CachedComponentImage
{
    int wholeRepaints = 0;
    std::vector<juce::Rectangle<int>> areas;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++wholeRepaints;
        // Returning false tells JUCE to stop here, so the repaint is not passed on to a parent or
        // window.
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        // JUCE clips a partial repaint to the component's bounds first, so an area reaching past
        // the edge is recorded smaller than it was requested.
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}

    void clear()
    {
        wholeRepaints = 0;
        areas.clear();
    }
    bool nothing() const { return wholeRepaints == 0 && areas.empty(); }
    bool contains (juce::Rectangle<int> area) const
    {
        // Looks for an exact match: a larger area that covers this one does not count.
        return std::find (areas.begin(), areas.end(), area) != areas.end();
    }
};

/** A panel at a given width with a repaint recorder and every callback logged as text. */
struct PanelRig
{
    explicit PanelRig (int width = 1072, bool drawerOpen = false)
    {
        panel.setDrawerState (drawerOpen, 0);
        // The height follows the drawer state at the design proportions: a width of 1072 gives 272
        // closed or 452 open, and 804 gives 204 or 339.
        panel.setSize (width, juce::roundToInt (width * (drawerOpen ? 452.0 : 272.0) / 1072.0));
        // JUCE drops repaints of an invisible component before they reach the cached image, so
        // without this the recorder would stay empty.
        panel.setVisible (true);
        ticks (5); // let the initial resize settle
        recorder = new RepaintRecorder();
        panel.setCachedComponentImage (recorder); // owned by the panel
        // Attaching a cached image makes JUCE repaint the whole component, which would otherwise
        // be the first entry in the record.
        recorder->clear();
        // Comes last so that callbacks fired during setup are not logged.
        install();
    }

    // The handlers only record the request and write nothing back to the panel, so a test sees
    // what the panel does by itself.
    void install()
    {
        auto log = [this] (std::string text) { calls.push_back (std::move (text)); };
        panel.onGestureBegin = [log] (int s) { log ("begin " + std::to_string (s)); };
        panel.onGestureEnd = [log] (int s) { log ("end " + std::to_string (s)); };
        panel.onResetSlot = [log] (int s) { log ("reset " + std::to_string (s)); };
        panel.onSlotChange = [this, log] (int s, float v)
        {
            // The value is kept apart from the text log, so tests can compare it as a float; the
            // log line carries just the slot.
            changes.push_back ({ s, v });
            log ("change " + std::to_string (s));
        };
        panel.onRatioPreset = [log] (float r) { log ("ratio " + juce::String (r).toStdString()); };
        // Makes an on/off handler that logs, for example, "rms on". It keeps the name as a
        // pointer, so pass a string literal.
        auto flag = [log] (const char* name)
        { return [log, name] (bool on) { log (std::string (name) + (on ? " on" : " off")); }; };
        panel.onSoftKnee = flag ("softknee");
        panel.onAutoMakeup = flag ("automakeup");
        panel.onRmsDetect = flag ("rms");
        panel.onActive = flag ("active");
        panel.onAutoRelease = flag ("autorelease");
        panel.onExternalKey = flag ("extkey");
        panel.onHighQuality = flag ("hq");
        panel.onDuck = flag ("duck");
        panel.onModeStep = [log] (int step) { log ("mode " + std::to_string (step)); };
        panel.onDuckRate = [log] (int i) { log ("duckrate " + std::to_string (i)); };
        panel.onDuckShape = [log] (int i) { log ("duckshape " + std::to_string (i)); };
        panel.onDrawerChange = [log] (bool open, int page)
        { log (std::string ("drawer ") + (open ? "open " : "closed ") + std::to_string (page)); };
    }

    float scale() const { return panel.getScale(); }

    juce::Point<float> toComponent (juce::Point<float> design) const
    {
        // The scale is read at the time of the call, so points stay right after the panel is
        // resized.
        return tamp::geometry::toComponent (design, scale());
    }

    /** A mouse event at a design point, pressed at another design point. */
    juce::MouseEvent event (juce::Point<float> design, juce::Point<float> designDown,
                            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        // The last argument marks the event as dragged when the two points differ. Both times are
        // the same, so the press has no length.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), toComponent (design), mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel, now,
                                 toComponent (designDown), now, clicks, design != designDown);
    }

    /** A mouse event whose pointer moved by a pixel offset from a pressed design point. */
    juce::MouseEvent dragEvent (juce::Point<float> designDown, juce::Point<float> pixelOffset,
                                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto down = toComponent (designDown);
        // The offset is added after scaling, so a drag covers the same number of pixels at any
        // panel width. The event counts as dragged even for a zero offset.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), down + pixelOffset, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel, now,
                                 down, now, 1, true);
    }

    void press (juce::Point<float> design, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                int clicks = 1)
    {
        // Calls the handler directly, so JUCE sends no enter or move event beforehand; a test that
        // depends on hover must set that up itself.
        panel.mouseDown (event (design, design, mods, clicks));
    }

    void release (juce::Point<float> design, juce::Point<float> designDown, juce::ModifierKeys mods = {},
                  int clicks = 1)
    {
        panel.mouseUp (event (design, designDown, mods, clicks));
    }

    /** Press and release at one design point. */
    void click (juce::Point<float> design, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        // The left button is added for the press alone, while keys are kept for both halves: shift
        // gives shift plus left button on the press and shift on the release.
        press (design, mods.withFlags (juce::ModifierKeys::leftButtonModifier), clicks);
        release (design, design, mods, clicks);
    }

    void wheel (juce::Point<float> design, float deltaY, bool smooth = false, bool inertial = false,
                juce::ModifierKeys mods = {})
    {
        // The braces zero the remaining fields, so there is no horizontal movement and no reversed
        // direction.
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        details.isSmooth = smooth;
        details.isInertial = inertial;
        // mods is passed even when empty, because event() would otherwise report the left button
        // as held.
        panel.mouseWheelMove (event (design, design, mods), details);
    }

    // Runs the timer callback n times at once, without waiting for the clock or the message loop.
    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            panel.timerCallback();
    }

    CompPanel panel;
    // Binds to panel, so it has to be declared after it.
    CompPanelTestAccess access { panel };
    // Valid as long as the panel keeps this cached image; setting another one deletes the
    // recorder.
    RepaintRecorder* recorder = nullptr;
    std::vector<std::string> calls;
    std::vector<std::pair<int, float>> changes;
};
} // namespace tamp::testing
