#include "fenmo-render/LoudnessMeter.h"

#include "fenmo-render/LevelMeter.h"

#if FENMO_HAVE_EBUR128
    #include <ebur128.h>
#endif

#include <vector>

namespace tamp::render
{
#if FENMO_HAVE_EBUR128
struct LoudnessMeter::State
{
    ebur128_state* meter = nullptr;
    int channels = 1;
    std::vector<float> interleaved;

    ~State()
    {
        if (meter != nullptr)
            ebur128_destroy (&meter);
    }
};

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate) : state (std::make_unique<State>())
{
    state->channels = std::max (1, numChannels);
    state->meter = ebur128_init (static_cast<unsigned int> (state->channels),
                                 static_cast<unsigned long> (std::lround (sampleRate)),
                                 EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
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
    ebur128_add_frames_float (state->meter, state->interleaved.data(), static_cast<size_t> (numSamples));
}

std::optional<Loudness> LoudnessMeter::result() const
{
    if (state->meter == nullptr)
        return std::nullopt;
    Loudness loudness;
    if (ebur128_loudness_global (state->meter, &loudness.integratedLufs) != EBUR128_SUCCESS)
        return std::nullopt;
    if (ebur128_loudness_range (state->meter, &loudness.rangeLu) != EBUR128_SUCCESS)
        loudness.rangeLu = 0.0;
    double peak = 0.0;
    for (int c = 0; c < state->channels; ++c)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state->meter, static_cast<unsigned int> (c), &channelPeak) == EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }
    loudness.truePeakDb = toDecibels (peak);
    return loudness;
}
#else
struct LoudnessMeter::State
{
};

LoudnessMeter::LoudnessMeter (int, double) {}

LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::isAvailable() { return false; }

void LoudnessMeter::add (const juce::AudioBuffer<float>&, int, int) {}

std::optional<Loudness> LoudnessMeter::result() const { return std::nullopt; }
#endif
} // namespace tamp::render
