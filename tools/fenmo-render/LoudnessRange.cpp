#include "fenmo-render/LoudnessRange.h"

#include <algorithm>
#include <cmath>

namespace tamp::render
{
namespace
{
constexpr double absoluteGateLufs = -70.0;
constexpr double relativeGateLu = -20.0;

/** The loudness of the mean power of the values, LUFS. */
double powerMeanLufs (const std::vector<double>& lufs)
{
    double sum = 0.0;
    for (const double l : lufs)
        sum += std::pow (10.0, l / 10.0);
    return 10.0 * std::log10 (sum / static_cast<double> (lufs.size()));
}

/** The value at this fraction of the sorted values, by the rank round ((n - 1) p). */
double percentile (const std::vector<double>& sorted, double fraction)
{
    const auto rank = static_cast<size_t> (std::lround (static_cast<double> (sorted.size() - 1) * fraction));
    return sorted[rank];
}
} // namespace

std::optional<double> loudnessRangeLu (std::vector<double> shortTermLufs)
{
    // NaN and −inf (silence) fail the absolute gate as well.
    shortTermLufs.erase (std::remove_if (shortTermLufs.begin(), shortTermLufs.end(),
                                         [] (double l) { return ! (l >= absoluteGateLufs && std::isfinite (l)); }),
                         shortTermLufs.end());
    if (shortTermLufs.empty())
        return std::nullopt;

    const double gateLufs = powerMeanLufs (shortTermLufs) + relativeGateLu;
    shortTermLufs.erase (
        std::remove_if (shortTermLufs.begin(), shortTermLufs.end(), [gateLufs] (double l) { return l < gateLufs; }),
        shortTermLufs.end());
    std::sort (shortTermLufs.begin(), shortTermLufs.end());
    return percentile (shortTermLufs, 0.95) - percentile (shortTermLufs, 0.10);
}
} // namespace tamp::render
