#include "fenmo-render/TruePeakMeter.h"

#if FENMO_HAVE_SOXR
    #include <soxr.h>
#endif

#include <algorithm>
#include <cmath>
#include <vector>

namespace tamp::render
{
int TruePeakMeter::oversamplingFactor (double sampleRate)
{
    // Eight points per input sample, where the worst miss between two of them for content just
    // below the input's Nyquist stays under 0.1 dB; above 96 kHz little such content remains.
    return sampleRate <= 96000.0 ? 8 : sampleRate <= 192000.0 ? 4 : 2;
}

#if FENMO_HAVE_SOXR
struct TruePeakMeter::State
{
    soxr_t resampler = nullptr;
    int channels = 1;
    int factor = 8;
    bool flushed = false;
    double largest = 0.0;
    std::vector<float> oversampled;

    ~State()
    {
        if (resampler != nullptr)
            soxr_delete (resampler);
    }

    void keepLargest (const float* samples, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            largest = std::max (largest, static_cast<double> (std::abs (samples[i])));
    }

    /** Runs frames (null: the end of the signal) through the resampler until all is consumed. */
    void process (const float* interleaved, size_t numFrames)
    {
        if (resampler == nullptr)
            return;
        const size_t room = std::max<size_t> (numFrames * static_cast<size_t> (factor), 4096);
        oversampled.resize (room * static_cast<size_t> (channels));
        size_t consumed = 0;
        for (;;)
        {
            size_t used = 0, made = 0;
            const float* from =
                interleaved != nullptr ? interleaved + consumed * static_cast<size_t> (channels) : nullptr;
            if (soxr_process (resampler, from, numFrames - consumed, &used, oversampled.data(), room, &made) != nullptr)
                return;
            keepLargest (oversampled.data(), made * static_cast<size_t> (channels));
            consumed += used;
            // Flushing ends when the resampler has no more to give.
            if (interleaved == nullptr ? made == 0 : consumed >= numFrames && made < room)
                return;
        }
    }
};

TruePeakMeter::TruePeakMeter (int numChannels, double sampleRate) : state (std::make_unique<State>())
{
    state->channels = std::max (1, numChannels);
    state->factor = oversamplingFactor (sampleRate);
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    auto quality = soxr_quality_spec (SOXR_HQ | SOXR_LINEAR_PHASE, 0);
    // The default band ends at 0.913 of the input's Nyquist, which reads transients with energy
    // at the top of the band (hats, clicks) up to 0.6 dB low; the ideal interpolation keeps all of it.
    quality.passband_end = 0.995;
    quality.stopband_begin = 1.0;
    const auto runtime = soxr_runtime_spec (1); // batch renders already run in parallel
    soxr_error_t error = nullptr;
    state->resampler = soxr_create (sampleRate, sampleRate * state->factor, static_cast<unsigned> (state->channels),
                                    &error, &io, &quality, &runtime);
    if (error != nullptr)
        state->resampler = nullptr;
}

bool TruePeakMeter::isAvailable() { return true; }

void TruePeakMeter::add (const float* interleaved, size_t numFrames)
{
    if (state->flushed || numFrames == 0)
        return;
    // Measuring the input itself means the result is never below the sample peak.
    state->keepLargest (interleaved, numFrames * static_cast<size_t> (state->channels));
    state->process (interleaved, numFrames);
}

double TruePeakMeter::peak()
{
    // Only the first call flushes; later calls return the same value, and add ignores further
    // samples.
    if (! state->flushed)
        state->process (nullptr, 0);
    state->flushed = true;
    return state->largest;
}
#else
// unique_ptr needs a complete type to destroy, even though state stays null in this build.
struct TruePeakMeter::State
{
};

TruePeakMeter::TruePeakMeter (int, double) {}

bool TruePeakMeter::isAvailable() { return false; }

void TruePeakMeter::add (const float*, size_t) {}

// This zero is not a measurement, so callers have to ask isAvailable first.
double TruePeakMeter::peak() { return 0.0; }
#endif

// Defaulted here rather than in the header because State is only complete in this file.
TruePeakMeter::~TruePeakMeter() = default;
} // namespace tamp::render
