#pragma once

namespace tamp::inputlanes
{
/** Reads count samples into doubles, each sample that is not finite as 0, in vector lanes, and
    returns the larger of peak (>= 0, not NaN) and the largest size among them: bit for bit a
    loop of std::max (peak, std::abs (value)). Audio thread. */
double readFinite (const float* in, double* out, int count, double peak) noexcept;
} // namespace tamp::inputlanes
