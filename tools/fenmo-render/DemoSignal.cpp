#include "fenmo-render/DemoSignal.h"

#include <cmath>
#include <cstdint>

namespace tamp::render
{
namespace
{
constexpr double twoPi = 6.283185307179586;

/** Deterministic white noise in [-1, 1]: one xorshift stream per drum hit. */
struct Noise
{
    explicit Noise (uint32_t seed) : state (seed != 0 ? seed : 1u) {}

    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double> (state) / 2147483647.5 - 1.0;
    }

    uint32_t state;
};

void addStereo (juce::AudioBuffer<float>& out, int n, double value, double pan)
{
    // pan -1 left .. +1 right, equal power
    const double angle = (pan + 1.0) * 0.25 * 3.141592653589793;
    out.addSample (0, n, static_cast<float> (value * std::cos (angle)));
    out.addSample (1, n, static_cast<float> (value * std::sin (angle)));
}

/** A pitch-swept sine with a fast exponential decay: 150 Hz falling to 48 Hz. */
void addKick (juce::AudioBuffer<float>& out, int start, double rate)
{
    const int length = std::min (out.getNumSamples() - start, static_cast<int> (0.9 * rate));
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double frequency = 48.0 + 102.0 * std::exp (-t / 0.035);
        phase += twoPi * frequency / rate;
        const double envelope = std::exp (-t / 0.16) * std::min (1.0, t / 0.0015);
        const double click = std::exp (-t / 0.003) * 0.25;
        addStereo (out, start + i, 0.85 * envelope * std::sin (phase) + click * std::sin (3.0 * phase), 0.0);
    }
}

/** A 190 Hz body and a band of noise, each decaying on its own. */
void addSnare (juce::AudioBuffer<float>& out, int start, double rate, uint32_t seed)
{
    const int length = std::min (out.getNumSamples() - start, static_cast<int> (0.3 * rate));
    Noise noise (seed);
    double previous = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double white = noise.next();
        const double bright = white - 0.6 * previous; // tilts the noise towards the top
        previous = white;
        const double body = 0.35 * std::exp (-t / 0.045) * std::sin (twoPi * 190.0 * t);
        const double rattle = 0.3 * std::exp (-t / 0.07) * bright;
        addStereo (out, start + i, (body + rattle) * std::min (1.0, t / 0.001), -0.1);
    }
}

/** Differentiated noise, very short: a closed hat. */
void addHat (juce::AudioBuffer<float>& out, int start, double rate, uint32_t seed, double level, double pan)
{
    const int length = std::min (out.getNumSamples() - start, static_cast<int> (0.08 * rate));
    Noise noise (seed);
    double previous = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double white = noise.next();
        const double high = 0.5 * (white - previous);
        previous = white;
        addStereo (out, start + i, level * std::exp (-t / 0.018) * high, pan);
    }
}

/** One bass note a bar, a few harmonics, with a soft start and end so notes join without clicks. */
void addBass (juce::AudioBuffer<float>& out, int start, int length, double rate, double frequency)
{
    length = std::min (out.getNumSamples() - start, length);
    const double fadeSamples = 0.01 * rate;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double ph = twoPi * frequency * t;
        const double tone = std::sin (ph) + 0.35 * std::sin (2.0 * ph) + 0.12 * std::sin (3.0 * ph);
        const double edge = std::min ({ 1.0, i / fadeSamples, (length - 1 - i) / fadeSamples });
        const double swell = 0.85 + 0.15 * std::exp (-t / 0.4);
        addStereo (out, start + i, 0.22 * edge * swell * tone, 0.0);
    }
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate)
{
    const int length = static_cast<int> (std::lround (demoSeconds * sampleRate));
    juce::AudioBuffer<float> out (2, length);
    out.clear();

    const double samplesPerBeat = sampleRate * 60.0 / demoBpm;
    const int beats = static_cast<int> (demoSeconds * demoBpm / 60.0);
    auto at = [samplesPerBeat] (double beat) { return static_cast<int> (std::lround (beat * samplesPerBeat)); };

    const double bassNotesHz[] = { 55.0, 43.654, 65.406, 48.999 }; // A1, F1, C2, G1
    for (int bar = 0; bar < beats / 4; ++bar)
        addBass (out, at (bar * 4.0), at (4.0), sampleRate, bassNotesHz[bar % 4]);

    for (int beat = 0; beat < beats; ++beat)
    {
        addKick (out, at (beat), sampleRate);
        if (beat % 2 == 1)
            addSnare (out, at (beat), sampleRate, 0x9e3779b9u + static_cast<uint32_t> (beat));
        for (int half = 0; half < 2; ++half)
        {
            const auto seed = 0x85ebca6bu + static_cast<uint32_t> (beat * 2 + half);
            addHat (out, at (beat + 0.5 * half), sampleRate, seed, half == 0 ? 0.16 : 0.24, half == 0 ? 0.3 : -0.3);
        }
    }

    // The last kick rings past the end: fade the final 100 ms so the demo ends without a click.
    const int fadeLength = static_cast<int> (0.1 * sampleRate);
    out.applyGainRamp (length - fadeLength, fadeLength, 1.0f, 0.0f);

    const float peak = std::max (out.getMagnitude (0, 0, length), out.getMagnitude (1, 0, length));
    if (peak > 0.0f)
        out.applyGain (0.7079458f / peak); // -3 dBFS
    return out;
}
} // namespace tamp::render
