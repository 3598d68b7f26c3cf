#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tamp::render
{
/** A host transport that plays from the first input sample at a fixed tempo and bar: what a host
    reports while it bounces a project. Positions are those of the input audio entering the
    plug-in, so a plug-in with latency sees the same timeline as it would in a host that
    compensates it. */
class OfflinePlayHead : public juce::AudioPlayHead
{
public:
    /** bpm in quarter notes per minute; startBeat in quarter notes from the start of bar 1 at
        input sample 0; sampleRate in Hz. */
    OfflinePlayHead (double bpm, int beatsPerBar, int beatUnit, double startBeat, double sampleRate);

    /** Moves the transport to the host sample at which the next block starts. Render thread. */
    void setSamplePosition (juce::int64 samplePosition) noexcept { position = samplePosition; }

    juce::Optional<PositionInfo> getPosition() const override;

    /** Quarter notes at a host sample. */
    double beatAt (juce::int64 samplePosition) const noexcept;

private:
    double bpm;
    int beatsPerBar, beatUnit;
    double startBeat, sampleRate;
    juce::int64 position = 0;
};
} // namespace tamp::render
