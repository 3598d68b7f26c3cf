#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <memory>
#include <optional>

namespace tamp::render
{
/** Loudness figures of one signal per EBU R 128 / ITU-R BS.1770. */
struct Loudness
{
    double integratedLufs = 0.0; // gated integrated loudness; -inf when everything is gated away
    std::optional<double> rangeLu; // loudness range (LU); none without one full 3 s window
    double truePeakDb = 0.0; // dBTP, the largest over the channels
};

/** Measures a signal's loudness as it streams past, when this build has it: libebur128 filters and
    gives the integrated and the short-term loudness (sampled every 100 ms for the range), the true
    peak comes from TruePeakMeter where the build has it. */
class LoudnessMeter
{
public:
    /** numChannels 1 or 2, sampleRate in Hz. The loudness and its range are measured over the
        frames [spanStart, spanStart + spanLength) (by default all), the true peak over all. */
    LoudnessMeter (int numChannels, double sampleRate, juce::int64 spanStart = 0,
                   juce::int64 spanLength = std::numeric_limits<juce::int64>::max() / 2);
    ~LoudnessMeter();

    /** False when this build has no loudness measurement. */
    static bool isAvailable();

    /** Adds numSamples samples of the first numChannels channels of audio from start. */
    void add (const juce::AudioBuffer<float>& audio, int start, int numSamples);

    /** The figures of the whole signal, once it has all been added; none when the build has no
        loudness measurement. */
    std::optional<Loudness> result() const;

private:
    struct State;
    std::unique_ptr<State> state;
};
} // namespace tamp::render
