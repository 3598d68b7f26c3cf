#pragma once

// Header only: compiled once against the plug-in code's JUCE (the processor level) and once
// against the host library's JUCE (the .vst3 level), so both levels see the same transport.

#include <cmath>
#include <cstdint>

namespace tamp::bench
{
/** A play head that is always playing at 120 BPM in 4/4 and advances by each block. */
class RunningPlayHead : public juce::AudioPlayHead
{
public:
    explicit RunningPlayHead (double rate) : sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double ppq = static_cast<double> (samplePosition) / sampleRate * 2.0;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setTimeInSamples (samplePosition);
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        return info;
    }

    /** Moves the position on by one block of numSamples frames. */
    void advance (int numSamples) { samplePosition += numSamples; }

private:
    double sampleRate;
    int64_t samplePosition = 0;
};
} // namespace tamp::bench
