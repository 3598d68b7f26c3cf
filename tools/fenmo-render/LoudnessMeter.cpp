/*
 * Feeds streamed audio to libebur128 and TruePeakMeter and reads the loudness figures from them at
 * the end. LoudnessMeter::add() interleaves each block, hands the part inside the span to
 * State::feed() and the whole block to the peak meter; result() then combines the totals with the
 * collected short-term values. Blocks must arrive in signal order, because framesSeen alone places
 * them against the span. Without FENMO_HAVE_EBUR128 the same members are stubs that give no
 * figures.
 */
#include "fenmo-render/LoudnessMeter.h"

#include "fenmo-render/LevelMeter.h"
#include "fenmo-render/LoudnessRange.h"
#include "fenmo-render/TruePeakMeter.h"

#if FENMO_HAVE_EBUR128
    #include <ebur128.h>
#endif

#include <algorithm>
#include <vector>

namespace tamp::render
{
#if FENMO_HAVE_EBUR128
struct LoudnessMeter::State
{
    static constexpr juce::int64 stepsPerWindow = 30; // a short-term window is 3 s

    ebur128_state* meter = nullptr;
    int channels = 1;
    juce::int64 stepFrames = 4800; // 100 ms, rounded as the library rounds it
    juce::int64 framesFed = 0; // into the loudness measurement
    juce::int64 framesSeen = 0, spanStart = 0, spanEnd = 0;
    std::vector<float> interleaved;
    std::vector<double> shortTermLufs; // one per 100 ms once the first window is full
    TruePeakMeter truePeak;

    State (int numChannels, double sampleRate, juce::int64 start, juce::int64 length)
        : channels (std::max (1, numChannels)),
          spanStart (start),
          spanEnd (start + length),
          truePeak (channels, sampleRate)
    {
        const auto rate = static_cast<unsigned long> (std::lround (sampleRate));
        // Integer rounding to the nearest frame: 44100 Hz gives 4410, 11025 Hz gives 1103. The
        // minimum of 1 keeps the modulo in feed() from dividing by zero.
        stepFrames = std::max<juce::int64> (1, static_cast<juce::int64> ((rate + 5) / 10));
        // The library is asked for the true peak only when TruePeakMeter cannot supply it;
        // peakDb() makes the same choice.
        const int peakMode = TruePeakMeter::isAvailable() ? 0 : EBUR128_MODE_TRUE_PEAK;
        meter = ebur128_init (static_cast<unsigned int> (channels), rate, EBUR128_MODE_I | EBUR128_MODE_S | peakMode);
    }

    ~State()
    {
        if (meter != nullptr)
            ebur128_destroy (&meter);
    }

    /** Feeds interleaved frames to the library, taking the short-term loudness at every 100 ms step. */
    void feed (const float* frames, juce::int64 count)
    {
        while (count > 0)
        {
            // Cuts the block at the next 100 ms boundary, so that no reading is skipped or late.
            // With 4800-frame steps and 4000 frames fed, a block of 1000 goes in as 800, then 200.
            const auto toStep = stepFrames - framesFed % stepFrames;
            const auto n = std::min (count, toStep);
            ebur128_add_frames_float (meter, frames, static_cast<size_t> (n));
            frames += n * channels;
            count -= n;
            framesFed += n;
            double lufs = 0.0;
            // Readings start once a whole window is filled, at 30 * 4800 = 144000 frames for 48
            // kHz; earlier ones would describe less than 3 s.
            if (framesFed % stepFrames == 0 && framesFed >= stepsPerWindow * stepFrames
                && ebur128_loudness_shortterm (meter, &lufs) == EBUR128_SUCCESS)
                shortTermLufs.push_back (lufs);
        }
    }

    double peakDb()
    {
        if (TruePeakMeter::isAvailable())
            return toDecibels (truePeak.peak());
        double peak = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            double channelPeak = 0.0;
            if (ebur128_true_peak (meter, static_cast<unsigned int> (c), &channelPeak) == EBUR128_SUCCESS)
                peak = std::max (peak, channelPeak);
        }
        return toDecibels (peak);
    }
};

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, juce::int64 spanStart, juce::int64 spanLength)
    : state (std::make_unique<State> (numChannels, sampleRate, spanStart, spanLength))
{
}

LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::isAvailable() { return true; }

void LoudnessMeter::add (const juce::AudioBuffer<float>& audio, int start, int numSamples)
{
    if (state->meter == nullptr || numSamples <= 0)
        return;
    const int channels = state->channels;
    state->interleaved.resize (static_cast<size_t> (numSamples * channels));
    for (int c = 0; c < channels; ++c)
    {
        const float* source = audio.getReadPointer (c, start);
        for (int i = 0; i < numSamples; ++i)
            state->interleaved[static_cast<size_t> (i * channels + c)] = source[i];
    }
    // Only the part inside the span counts into the loudness.
    const auto first = std::clamp<juce::int64> (state->spanStart - state->framesSeen, 0, numSamples);
    // Both ends are offsets into this block. For a span of 1000 to 1200 and 512 frames seen, a
    // block of 1024 gives 488 and 688, so 200 frames are fed. A block wholly outside the span
    // gives equal ends and feeds nothing.
    const auto last = std::clamp<juce::int64> (state->spanEnd - state->framesSeen, 0, numSamples);
    if (last > first)
        state->feed (state->interleaved.data() + first * channels, last - first);
    state->framesSeen += numSamples;
    state->truePeak.add (state->interleaved.data(), static_cast<size_t> (numSamples));
}

std::optional<Loudness> LoudnessMeter::result() const
{
    if (state->meter == nullptr)
        return std::nullopt;
    Loudness loudness;
    if (ebur128_loudness_global (state->meter, &loudness.integratedLufs) != EBUR128_SUCCESS)
        return std::nullopt;
    // The values are passed as a copy, which the gating and sorting may reorder, so the stored
    // series stays intact for another call.
    loudness.rangeLu = loudnessRangeLu (state->shortTermLufs);
    loudness.truePeakDb = state->peakDb();
    return loudness;
}
#else
// An empty but complete type, which unique_ptr needs in order to destroy it.
struct LoudnessMeter::State
{
};

LoudnessMeter::LoudnessMeter (int, double, juce::int64, juce::int64) {}

LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::isAvailable() { return false; }

void LoudnessMeter::add (const juce::AudioBuffer<float>&, int, int) {}

std::optional<Loudness> LoudnessMeter::result() const { return std::nullopt; }
#endif
} // namespace tamp::render
