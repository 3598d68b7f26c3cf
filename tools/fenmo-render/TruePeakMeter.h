#pragma once

#include <cstddef>
#include <memory>

namespace tamp::render
{
/** The true (inter-sample) peak of a signal as it streams past: the signal is oversampled with
    libsoxr's linear-phase high-quality (20-bit) resampler with its band up to 0.995 of the Nyquist
    frequency, 8× up to 96 kHz and fewer above, and the
    largest magnitude of the samples and the oversampled signal is kept. One thread at a time. */
class TruePeakMeter
{
public:
    /** numChannels 1 or 2, sampleRate in Hz. */
    TruePeakMeter (int numChannels, double sampleRate);
    ~TruePeakMeter();

    /** False when this build has no resampler (true peak then comes from the loudness library). */
    static bool isAvailable();

    /** The oversampling factor used at sampleRate (Hz): 8 up to 96 kHz, 4 up to 192 kHz, else 2. */
    static int oversamplingFactor (double sampleRate);

    /** Adds numFrames frames of interleaved samples. */
    void add (const float* interleaved, size_t numFrames);

    /** The largest magnitude so far (linear, 1 = full scale); flushes the resampler, so nothing
        may be added after it. */
    double peak();

private:
    struct State;
    std::unique_ptr<State> state;
};
} // namespace tamp::render
