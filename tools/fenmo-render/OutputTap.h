#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace tamp::render
{
/** The render's output on its way into the file. An integer output is metered as it is written
    (rounded and clipped, each clipped sample counted), so the figures describe the file; with
    holdTail the tail is held back until its end is known, and what stays below -120 dBFS at its
    end is left out. Any thread, one at a time. */
class OutputTap
{
public:
    using Sink = std::function<bool (const juce::AudioBuffer<float>& audio, int start, int numSamples)>;

    /** integerBits: 16, 24 or 32 for an integer file, 0 for float and lossy ones; tailStart: the
        output sample where the tail begins; heldTail: how many tail samples to hold back (0: none,
        the tail is written as it comes). meter sees the samples as written, write the render's own. */
    OutputTap (int numChannels, int integerBits, juce::int64 tailStart, int heldTail, Sink meter, Sink write);

    /** Takes numSamples samples of audio's first channels from start; false on a write error. */
    bool add (const juce::AudioBuffer<float>& audio, int start, int numSamples);

    /** Writes what is held of the tail up to its last sample above -120 dBFS; false on a write error. */
    bool finish();

    /** True once a held tail has stayed below -120 dBFS for quietSamples: the rest need not be rendered. */
    bool tailHasEnded (int quietSamples) const noexcept
    {
        return held.getNumSamples() > 0 && position > tailStart && heldSamples - heldAudible >= quietSamples;
    }

    juce::int64 getSamplesWritten() const noexcept { return written; }
    juce::int64 getClippedSamples() const noexcept { return clipped; }

    /** The largest magnitude the render gave, before any clipping (linear). */
    double getRenderedPeak() const noexcept { return renderedPeak; }

private:
    bool emit (const juce::AudioBuffer<float>& audio, int start, int numSamples);

    int channels, bits;
    juce::int64 tailStart, position = 0, written = 0, clipped = 0;
    double renderedPeak = 0.0;
    juce::AudioBuffer<float> held, asWritten;
    int heldSamples = 0, heldAudible = 0; // held, and up to the last held sample above -120 dBFS
    Sink meter, write;
};

/** Magnitudes at or below this (-120 dBFS) end an automatic tail. */
constexpr double tailSilence = 1.0e-6;
} // namespace tamp::render
