#pragma once

#include "plugin/TampProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class CompPanel;

/** Builds the real editor off-screen, walks it through a list of named states while the processor
    runs on a test signal in step with the wall clock, and writes one PNG per state. The states are
    reached the way a user or host reaches them: parameters, clicks on the panel, window sizes.
    Message thread; run () returns when the last state is written. */
class SnapshotSession : private juce::Timer
{
public:
    /** outputDir receives <state>.png; pixelScale is the snapshot's device pixels per component pixel. */
    SnapshotSession (const juce::File& outputDir, float pixelScale);
    ~SnapshotSession() override;

    /** Runs the message loop through all states. Returns the number of snapshots that failed. */
    int run();

private:
    struct Step
    {
        juce::String snapshotName; // empty: no snapshot after this step
        std::function<void()> action;
        int holdMs = 0; // time to let the displays move before the snapshot
    };

    void timerCallback() override;
    void buildSteps();
    void startStep (size_t index);
    void feedAudio();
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
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    CompPanel* panel = nullptr;

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    juce::int64 samplesFed = 0;
    double audioStartMs = 0.0;

    std::vector<Step> steps;
    size_t currentStep = 0;
    double stepDeadlineMs = 0.0;
    juce::Time pressTime;
    int failures = 0;
};
