#pragma once

// Deterministic test signals. Every generator is seeded so that runs repeat exactly.

#include <cmath>
#include <cstdint>
#include <vector>

namespace tamp::testing
{
constexpr double twoPi = 6.283185307179586;

/** amplitude * sin(2 pi f n / rate + phase) for n in [0, length). */
inline std::vector<float> sine (double frequencyHz, double amplitude, double rateHz, int length, double phase = 0.0)
{
    std::vector<float> out (static_cast<size_t> (length));
    for (int n = 0; n < length; ++n)
        out[static_cast<size_t> (n)] =
            static_cast<float> (amplitude * std::sin (twoPi * frequencyHz * n / rateHz + phase));
    return out;
}

/** Uniform white noise in [-amplitude, amplitude] from a fixed-seed xorshift generator. */
inline std::vector<float> noise (double amplitude, int length, uint32_t seed = 0x1234567u)
{
    std::vector<float> out (static_cast<size_t> (length));
    uint32_t state = seed != 0 ? seed : 1u;
    for (auto& v : out)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        v = static_cast<float> (amplitude * (static_cast<double> (state) / 2147483647.5 - 1.0));
    }
    return out;
}

/** A single sample of the given height at position `at`, zeros elsewhere. */
inline std::vector<float> impulse (int length, int at = 0, double height = 1.0)
{
    std::vector<float> out (static_cast<size_t> (length), 0.0f);
    if (at >= 0 && at < length)
        out[static_cast<size_t> (at)] = static_cast<float> (height);
    return out;
}

/** A constant value. */
inline std::vector<float> constant (int length, double value)
{
    return std::vector<float> (static_cast<size_t> (length), static_cast<float> (value));
}

/** A square wave of the given amplitude and period in samples. */
inline std::vector<float> square (double amplitude, int periodSamples, int length)
{
    std::vector<float> out (static_cast<size_t> (length));
    for (int n = 0; n < length; ++n)
        out[static_cast<size_t> (n)] =
            static_cast<float> ((n % periodSamples) < periodSamples / 2 ? amplitude : -amplitude);
    return out;
}

/** Largest magnitude in [from, to). */
inline double peak (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    double p = 0.0;
    for (size_t i = from; i < x.size() && i < to; ++i)
        p = std::fmax (p, std::fabs (static_cast<double> (x[i])));
    return p;
}

inline double toDb (double magnitude) { return 20.0 * std::log10 (std::fmax (magnitude, 1e-12)); }
inline double fromDb (double db) { return std::pow (10.0, db / 20.0); }
} // namespace tamp::testing
