#pragma once

#include <cmath>

namespace tamp
{
/** The rate in Hz the engine runs at for a rate a host hands in: that rate when it is finite
    and positive, otherwise 44100. Everything sized or timed from the host's rate (the engine's
    buffers, the latency reported for them) must use the same substitute. */
inline double usableSampleRate (double hostRateHz) noexcept
{
    return std::isfinite (hostRateHz) && hostRateHz > 0.0 ? hostRateHz : 44100.0;
}
} // namespace tamp
