#include "dsp/RangeLimit.h"

namespace tamp
{
namespace
{
constexpr double noLimitDb = 24.0; // the key is clipped at +24 dBFS, so this never clamps
constexpr double rangeOffDb = 59.95;
constexpr double searchFloorDb = -120.0;
constexpr int bisectionSteps = 44;
} // namespace

double computeRangeLimitDb (double rangeDb, const EnvelopeModel& model)
{
    if (! (rangeDb < rangeOffDb) || ! (-model.staticGainDb (noLimitDb) > rangeDb))
        return noLimitDb;

    // The curve's reduction grows with the key, so bisect for the last level still within range.
    double lo = searchFloorDb;
    double hi = noLimitDb;

    for (int i = 0; i < bisectionSteps; ++i)
    {
        const double mid = (lo + hi) * 0.5;
        if (-model.staticGainDb (mid) > rangeDb)
            hi = mid;
        else
            lo = mid;
    }

    return lo;
}
} // namespace tamp
