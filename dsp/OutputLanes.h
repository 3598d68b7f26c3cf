#pragma once

namespace tamp::outputlanes
{
/** What a run of output samples leaves behind: the running peak and whether every sample was
    finite before its clamp. */
struct Written
{
    double peak = 0.0;
    bool finite = true;
};

/** The engine's last step for count samples of one channel, in vector lanes: each value times
    fade[j] and then, unless duck is null, times duck[j], clamped to [-limit, limit] (NaN passes),
    stored back into values and as a float into out. Returns the larger of peak and the largest
    size among the clamped values (bit for bit a loop of std::max (peak, std::abs (w))) and whether
    every value was finite before the clamp. Audio thread. */
Written finish (double* values, const double* fade, const double* duck, double limit, float* out, int count,
                double peak) noexcept;
} // namespace tamp::outputlanes
