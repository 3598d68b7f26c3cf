#pragma once

#include <cmath>

namespace tamp
{
// The FET and OPTO models release in the linear-excess domain: 10^(reduction / 20) - 1, which is
// 0 for no reduction and 1 for 6.02 dB. expm1 and log1p keep tiny reductions accurate.

inline constexpr double dbToNeper = 0.11512925464970229; // ln(10) / 20

/** Linear excess of a gain reduction in dB. */
inline double excessOf (double reductionDb) { return std::expm1 (reductionDb * dbToNeper); }

/** Gain reduction in dB of a linear excess. */
inline double reductionOf (double excess) { return std::log1p (excess) / dbToNeper; }
} // namespace tamp
