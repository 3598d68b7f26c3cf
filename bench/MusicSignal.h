#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace tamp::bench
{
/** Two channels of float audio of equal length. */
struct StereoSignal
{
    std::vector<float> left, right;

    int frames() const { return static_cast<int> (left.size()); }
    float* channel (int c) { return c == 0 ? left.data() : right.data(); }
    const float* channel (int c) const { return c == 0 ? left.data() : right.data(); }
};

/** A small fixed-seed xorshift generator, so every run sees the same noise. */
class NoiseSource
{
public:
    explicit NoiseSource (uint32_t seed) : state (seed != 0 ? seed : 1u) {}

    /** Uniform in [-1, 1]. */
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double> (state) / 2147483647.5 - 1.0;
    }

private:
    uint32_t state;
};

/** A deterministic, music-like programme at the given rate: a sustained three-note chord peaking
    around -12 dBFS under a slow swell, and decaying noise bursts with a low thump on every eighth
    note at 120 BPM that peak a few dB below full scale, alternately weighted left and right. At the
    engine's defaults (threshold -18 dB, ratio 4) it sits in 6 to 10 dB of gain reduction. */
inline StereoSignal makeMusicSignal (double sampleRate, double seconds, uint32_t seed = 0x2545f491u)
{
    constexpr double twoPi = 6.283185307179586;
    const int frames = static_cast<int> (sampleRate * seconds);
    const int burstPeriod = static_cast<int> (sampleRate * 0.25); // eighth notes at 120 BPM
    const double burstDecay = std::exp (-1.0 / (0.045 * sampleRate));
    const double thumpDecay = std::exp (-1.0 / (0.09 * sampleRate));

    StereoSignal s;
    s.left.resize (static_cast<size_t> (frames));
    s.right.resize (static_cast<size_t> (frames));

    NoiseSource noise (seed);
    double burst = 0.0, thump = 0.0, thumpPhase = 0.0;
    int burstIndex = 0;

    for (int n = 0; n < frames; ++n)
    {
        if (n % burstPeriod == 0)
        {
            burst = 0.5 + 0.2 * ((burstIndex * 7) % 3); // varying accents
            thump = 0.45;
            thumpPhase = 0.0;
            ++burstIndex;
        }

        const double t = n / sampleRate;
        const double swell = 0.8 + 0.2 * std::sin (twoPi * 0.3 * t);
        const double chord = 0.25 * swell
                             * (0.5 * std::sin (twoPi * 220.0 * t) + 0.3 * std::sin (twoPi * 277.18 * t)
                                + 0.2 * std::sin (twoPi * 329.63 * t));
        const double hit = burst * noise.next() + thump * std::sin (thumpPhase);
        thumpPhase += twoPi * (55.0 + 90.0 * thump) / sampleRate; // a falling pitch, like a drum
        burst *= burstDecay;
        thump *= thumpDecay;

        const double pan = (burstIndex % 2 == 0) ? 0.7 : 1.0;
        s.left[static_cast<size_t> (n)] = static_cast<float> (chord + hit * pan);
        s.right[static_cast<size_t> (n)] = static_cast<float> (0.9 * chord + hit * (1.7 - pan));
    }

    return s;
}

/** A key for external-sidechain cases: a kick-like thump on every quarter note at 120 BPM. */
inline StereoSignal makeKeySignal (double sampleRate, double seconds)
{
    constexpr double twoPi = 6.283185307179586;
    const int frames = static_cast<int> (sampleRate * seconds);
    const int period = static_cast<int> (sampleRate * 0.5);
    const double decay = std::exp (-1.0 / (0.12 * sampleRate));

    StereoSignal s;
    s.left.resize (static_cast<size_t> (frames));
    s.right.resize (static_cast<size_t> (frames));

    double level = 0.0, phase = 0.0;
    for (int n = 0; n < frames; ++n)
    {
        if (n % period == 0)
        {
            level = 0.9;
            phase = 0.0;
        }
        const double v = level * std::sin (phase);
        phase += twoPi * (45.0 + 120.0 * level) / sampleRate;
        level *= decay;
        s.left[static_cast<size_t> (n)] = static_cast<float> (v);
        s.right[static_cast<size_t> (n)] = static_cast<float> (0.95 * v);
    }

    return s;
}
} // namespace tamp::bench
