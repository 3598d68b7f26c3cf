#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tamp::render
{
/** Peak, RMS and a level envelope of a signal as it streams past, all channels together. */
class LevelMeter
{
public:
    /** frameSamples: samples per envelope frame; samples [spanStart, spanStart + spanLength) are
        counted into the RMS (the rest only into the peak and the envelope), e.g. the part of an
        output that corresponds to the input, without the tail. */
    LevelMeter (int frameSamples, juce::int64 spanStart, juce::int64 spanLength);

    /** Adds numSamples samples of the first numChannels channels of audio from start. */
    void add (const juce::AudioBuffer<float>& audio, int numChannels, int start, int numSamples);

    /** Largest magnitude, dBFS (−inf for silence). */
    double peakDb() const noexcept;

    /** RMS over the span, all channels, dBFS (−inf for silence). */
    double rmsDb() const noexcept;

    /** Mean square of each frame over all channels (the last frame may be partial). */
    std::vector<double> frameMeanSquares() const;

    int getFrameSamples() const noexcept { return frameSamples; }
    juce::int64 getSamplesSeen() const noexcept { return samplesSeen; }

private:
    int frameSamples;
    juce::int64 spanStart, spanEnd;
    juce::int64 samplesSeen = 0;
    double peak = 0.0;
    double sumSquares = 0.0;
    juce::int64 squaresCounted = 0;
    std::vector<double> frameSums;
    int channels = 1;
};

/** 20 log10 (magnitude), −inf for 0. */
double toDecibels (double magnitude);
} // namespace tamp::render
