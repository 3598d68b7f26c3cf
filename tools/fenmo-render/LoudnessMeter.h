#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>

namespace tamp::render
{
/** Loudness figures of one signal per EBU R 128 / ITU-R BS.1770. */
struct Loudness
{
    double integratedLufs = 0.0; // gated integrated loudness; -inf when everything is gated away
    double rangeLu = 0.0; // loudness range
    double truePeakDb = 0.0; // dBTP, the largest over the channels
};

/** Measures a signal's loudness as it streams past (libebur128), when this build has it. */
class LoudnessMeter
{
public:
    /** numChannels 1 or 2, sampleRate in Hz. */
    LoudnessMeter (int numChannels, double sampleRate);
    ~LoudnessMeter();

    /** False when this build has no loudness measurement. */
    static bool isAvailable();

    /** Adds numSamples samples of the first numChannels channels of audio from start. */
    void add (const juce::AudioBuffer<float>& audio, int start, int numSamples);

    /** The figures so far; none when the build has no loudness measurement. */
    std::optional<Loudness> result() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
} // namespace tamp::render
