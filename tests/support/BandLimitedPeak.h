#pragma once

// The true peak of a signal by its definition, for checking a meter against it.

#include "support/Signals.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace tamp::testing
{
/** The true peak by its definition: the largest magnitude of the ideal band-limited interpolation
    x(t) = sum x[n] sinc(t - n) of the whole signal. It is searched on a 32x grid within a sample
    of every sample at least a tenth of the largest (the crest between two samples lies beside one
    of them, and no crest of a band-limited signal rises 20 dB over its samples), then finely
    around the largest grid point. */
inline double bandLimitedPeakDb (const std::vector<float>& x)
{
    const double pi = 0.5 * twoPi;
    size_t first = x.size(), last = 0;
    double samplePeak = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
        if (x[n] != 0.0f)
        {
            first = std::min (first, n);
            last = n;
            samplePeak = std::max (samplePeak, static_cast<double> (std::abs (x[n])));
        }
    auto at = [&] (double t)
    {
        const double whole = std::round (t);
        if (std::abs (t - whole) < 1e-12)
            return whole >= 0.0 && whole < static_cast<double> (x.size()) ? x[static_cast<size_t> (whole)] : 0.0;
        // sin (pi (t - n)) = sin (pi t) (-1)^n: one sine per point.
        const double s = std::sin (pi * t) / pi;
        double sum = 0.0;
        for (size_t n = first; n <= last; ++n)
            sum += (n % 2 == 0 ? x[n] : -x[n]) / (t - static_cast<double> (n));
        return s * sum;
    };
    constexpr int grid = 32;
    double best = samplePeak, bestT = 0.0;
    for (size_t m = first; m <= last && samplePeak > 0.0; ++m)
        if (std::abs (x[m]) >= 0.1 * samplePeak)
            for (int k = -grid + 1; k < grid; ++k)
                if (const double t = static_cast<double> (m) + static_cast<double> (k) / grid, v = std::abs (at (t));
                    v > best)
                    std::tie (best, bestT) = std::make_pair (v, t);
    if (bestT != 0.0)
        for (int i = -256; i <= 256; ++i)
            best = std::max (best, std::abs (at (bestT + i / (256.0 * grid))));
    return toDb (best);
}
/** Silence with a burst of material at 1000 samples: transients whose crests fall anywhere. */
inline std::vector<float> transient (int kind, uint32_t seed)
{
    constexpr int burst = 400;
    auto source = noise (1.0, burst, seed);
    std::vector<float> x (2048, 0.0f);
    for (int i = 0; i < burst; ++i)
    {
        const double decay = std::exp (-i / 60.0);
        double v = source[static_cast<size_t> (i)];
        if (kind == 1) // a hat: the noise mirrored about a quarter of the rate, its energy near the top
            v = (i % 2 == 0 ? 1.0 : -1.0) * 0.5 * (v + source[static_cast<size_t> (std::max (0, i - 1))]);
        if (kind == 2) // a tone close to the top that starts at full height
            v = std::sin (twoPi * 0.46 * i + 0.1 * seed);
        x[static_cast<size_t> (1000 + i)] = static_cast<float> (0.5 * v * decay);
    }
    return x;
}
} // namespace tamp::testing
