#pragma once

namespace tamp::keylanes
{
/** Raises each of count magnitudes to |x| of its key sample x, where x is the sample clamped to
    [-limit, limit] and 0 when not finite, in vector lanes; magnitudes must not be NaN. The same
    values as a loop of std::max (magnitude, std::fabs (x)) bit for bit. Audio thread. */
void raiseToMagnitudes (const float* key, float limit, float* magnitudes, int count) noexcept;
} // namespace tamp::keylanes
