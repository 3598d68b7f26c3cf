#pragma once

#include "plugin/TampProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class CompPanel;
class TampEditor;

/** Builds the real editor off-screen, walks it through a list of named states while the processor
    runs on a test signal, and writes one PNG per state. The states are reached the way a user or
    host reaches them: parameters, clicks on the panel, window sizes. Time is simulated: each
    display frame (a vertical blank at 60 Hz, with the 30 Hz timer ticks due by then) follows
    exactly the audio blocks due by that frame, so every run gives the same pictures, bit for bit,
    however loaded the machine is. Message thread; run () returns when the last state is written. */
class SnapshotSession
{
public:
    /** outputDir receives <state>.png; pixelScale is the snapshot's device pixels per component pixel. */
    SnapshotSession (const juce::File& outputDir, float pixelScale);
    ~SnapshotSession();

    /** Runs the message loop through all states, or up to the state named only (then writing
        just that one). Returns the number of snapshots that failed, 1 for an unknown name. */
    int run (const juce::String& only = {});

private:
    struct Step
    {
        juce::String snapshotName; // empty: no snapshot after this step
        std::function<void()> action;
        int holdMs = 0; // simulated time to let the displays move before the snapshot
    };

    void buildSteps();
    /** One display frame of simulated time: the audio blocks due by then, then the display tick. */
    void advanceFrame();
    void feedAudio (juce::int64 dueSamples);
    double nowMs() const noexcept { return static_cast<double> (frames) * 1000.0 / framesPerSecond; }
    void writeSnapshot (const juce::String& name);

    /** A press and release at a design point, as the mouse would send it. */
    void click (juce::Point<float> designPoint);
    void pressAt (juce::Point<float> designPoint);
    void releaseAt (juce::Point<float> designPoint);
    juce::MouseEvent mouseEventAt (juce::Point<float> designPoint, bool buttonDown) const;
    void setParameter (const char* paramId, float denormalisedValue);

    juce::File outputDir;
    float pixelScale;

    TampProcessor processor;
    std::unique_ptr<TampEditor> editor;
    CompPanel* panel = nullptr;

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;
    static constexpr int framesPerSecond = 60;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    juce::int64 samplesFed = 0;
    juce::int64 frames = 0; // display frames so far

    std::vector<Step> steps;
    juce::Time pressTime;
    int failures = 0;
};
